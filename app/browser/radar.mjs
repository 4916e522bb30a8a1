// The deadline radar in a real browser: the demo's page and Today cards in both wordings, and the
// Google sign-in panel against a fake desktop host, each checked for accessibility.
import { openSection, seriousViolations } from './helpers.mjs';
import { fixedTime } from './views.mjs';
const windowsAgent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Safari/537.36';
const linuxAgent = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15';
const SECRET = 'GOCSPX-never-shown-back';

// A desktop host that answers the snapshot and the radar commands; Google starts disconnected and
// the sign-in waits until the test lets it finish (or fail).
function installRadarHost(snapshot) {
  const calls = [];
  const listeners = new Map();
  const fns = new Map();
  let next = 1;
  let connected = false;
  let finish = null;
  window.__calls = calls;
  window.__finishSignIn = (error) => finish?.(error);
  const status = () => ({ supported: false, events: 'unsupported', reminders: 'unsupported', google: connected, googleSupported: true });
  const google = () => ({ supported: true, connected, account: connected ? 'me@example.org' : null, tasks: connected });
  const emit = (event) => {
    for (const [id, l] of listeners) if (l.event === event) fns.get(l.fnId)?.({ event, listenerId: id, payload: null });
  };
  const day = new Date();
  const at = (days, h) => new Date(day.getFullYear(), day.getMonth(), day.getDate() + days, h).getTime();
  window.tolvikHost = Object.freeze({
    invoke(cmd, a) {
      calls.push({ cmd, args: a });
      switch (cmd) {
        case 'get_snapshot':
          return Promise.resolve(structuredClone(snapshot));
        case 'plugin:event|listen':
          listeners.set(next, { event: a.event, fnId: a.fnId });
          return Promise.resolve(next++);
        case 'plugin:event|unlisten':
          listeners.delete(a.listenerId);
          return Promise.resolve(null);
        case 'radar_status':
          return Promise.resolve(status());
        case 'radar_google_status':
          return Promise.resolve(google());
        case 'radar_calendars':
          return Promise.resolve({ events: [], reminders: [] });
        case 'radar_items': {
          const items = connected
            ? [{ id: 'google:c:1', title: '<b>Board</b> review', date: at(2, 9), end: at(2, 10), allDay: false, source: 'Work', kind: 'event' }]
            : [];
          return Promise.resolve({ items, status: status(), refreshedAt: Date.now(), error: null });
        }
        case 'radar_google_connect':
          return new Promise((resolve, reject) => {
            finish = (error) => {
              finish = null;
              if (error) return reject(error);
              connected = true;
              resolve(google());
              emit('tolvik://radar');
              emit('tolvik://changed');
            };
          });
        default:
          return Promise.reject(`Command ${cmd} not found`);
      }
    },
    register(fn) {
      fns.set(next, fn);
      return next++;
    },
    unregister(id) {
      fns.delete(id);
    },
  });
}

export function registerRadarTests(test, { expect }) {
  const problems = [];
  const axe = async (page, selector, where) => {
    for (const v of await seriousViolations(page, page.locator(selector))) problems.push(`${where}: ${v.id} ${v.help}`);
  };
  const goRadar = async (page) => {
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Deadline Radar' }).click();
    await page.locator('h1').filter({ hasText: 'Deadline Radar' }).waitFor();
  };
  const list = (scope) => scope.getByRole('list', { name: 'Upcoming deadlines' }).getByRole('listitem');
  const card = (page, title) => page.locator('section').filter({ has: page.getByRole('heading', { name: title, exact: true }) });

  test('radar: the demo page and both Today cards', async ({ page, url }) => {
    problems.length = 0;
    // A minute early, so that the demo's review, three hours on at the next quarter hour, is at 13:00.
    await page.clock.install({ time: new Date(Date.parse(fixedTime) - 60000) });
    await page.goto(url);
    await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
    const deadlines = card(page, 'Deadlines');
    await list(deadlines).first().waitFor();
    const firstThree = await list(deadlines).allInnerTexts();
    expect(firstThree.length === 3 && firstThree[0].startsWith('Return library books'), `Deadlines card: ${firstThree.join(' | ')}`);
    const room = card(page, 'Room before your next event');
    await room.getByText(/^Room for ~/).waitFor();
    const roomText = await room.innerText();
    expect(/Room for ~7 focus blocks before Design review at 1:00/.test(roomText), `room card: ${roomText}`);
    expect(/\b18[01] min until it starts · 25 min \/ block/.test(roomText), `room card: ${roomText}`);

    await goRadar(page);
    await page.getByText('8 upcoming').waitFor();
    expect(await page.getByText('CALENDAR + REMINDERS · THIS MAC').isVisible(), 'tag');
    const rows = await list(page).allInnerTexts();
    const expected = ['Return library books', 'Design review', 'Renew parking permit', 'Essay draft due', 'Dentist appointment'];
    expect(expected.every((t, i) => rows[i].startsWith(t)), `rows: ${rows.join(' | ')}`);
    expect(rows[0].includes('2d overdue') && rows[1].includes('Today 1:00 PM') && rows[2].includes('Tomorrow'), `labels: ${rows.join(' | ')}`);
    await page.getByRole('button', { name: 'Refresh' }).click();
    await page.getByRole('button', { name: 'Refresh', disabled: false }).waitFor();
    await page.getByText('8 upcoming').waitFor();
    await axe(page, 'main', 'radar page');
    expect(problems.length === 0, problems.join('\n  '));
  });

  test('radar: the demo in the desktop wording reads Google, and the room card stays away', async ({ page, url }) => {
    await page.addInitScript((v) => Object.defineProperty(navigator, 'userAgent', { get: () => v }), windowsAgent);
    await page.clock.install({ time: fixedTime });
    await page.goto(url);
    await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
    await list(card(page, 'Deadlines')).first().waitFor();
    expect((await card(page, 'Room before your next event').count()) === 0, 'room card shown without calendar access');
    await goRadar(page);
    await page.getByText('10 upcoming').waitFor();
    expect(await page.getByText('GOOGLE CALENDAR + TASKS').isVisible(), 'tag');
    const rows = await list(page).allInnerTexts();
    expect(rows.some((r) => r.startsWith('Team offsite planning')) && rows.some((r) => r.startsWith('Submit expense report')), 'Google rows');
  });

  test('radar: signing in with Google from the page in the desktop window', async ({ page, url, snapshot }) => {
    problems.length = 0;
    await page.addInitScript((v) => Object.defineProperty(navigator, 'userAgent', { get: () => v }), linuxAgent);
    await page.addInitScript(installRadarHost, snapshot);
    await page.goto(url);
    await card(page, 'Deadlines').getByText('Open Deadline Radar in the sidebar to sign in.', { exact: false }).waitFor();
    await goRadar(page);
    await page.getByText('Sign in with Google to see your upcoming events and tasks with a due date.', { exact: false }).waitFor();
    const panel = page.getByRole('group', { name: 'Google Calendar and Tasks' });
    await panel.waitFor();
    // The Linux window names the keyring it keeps the sign-in in.
    await panel.getByText('Tolvik asks for read-only access, keeps the sign-in in your desktop’s keyring (the Secret Service) and talks only to Google.', { exact: false }).waitFor();
    await panel.getByText('Where do I get a client ID?').click();
    await panel.getByText('Under Clients, create an OAuth client of type Desktop app.').waitFor();
    await axe(page, 'main fieldset', 'Google panel');
    const id = panel.getByLabel('Client ID');
    const connect = panel.getByRole('button', { name: 'Connect Google' });
    await id.fill('1234-abc');
    await panel.getByLabel('Client secret').fill(SECRET);
    await panel.getByText('A client ID ends in .apps.googleusercontent.com.').waitFor();
    expect((await id.getAttribute('aria-invalid')) === 'true', 'bad id not marked');
    expect(await connect.isDisabled(), 'connect enabled for a bad id');

    await id.fill('  1234-abc.apps.googleusercontent.com ');
    await connect.click();
    await panel.getByRole('button', { name: 'Waiting for Google in your browser…' }).waitFor();
    await page.evaluate(() => window.__finishSignIn('Google: invalid_client (The OAuth client was not found.)'));
    await panel.getByRole('alert').filter({ hasText: 'Google: invalid_client (The OAuth client was not found.)' }).waitFor();
    await axe(page, 'main fieldset', 'Google panel with its error');

    await connect.click();
    await page.evaluate(() => window.__finishSignIn());
    await list(page).first().waitFor();
    expect((await list(page).first().innerText()).startsWith('<b>Board</b> review'), 'a title is not shown as text');
    await page.getByText('GOOGLE CALENDAR + TASKS').waitFor();
    expect((await page.getByText('Sign in with Google', { exact: false }).count()) === 0, 'the notice stayed');
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'radar_google_connect').map((c) => c.args));
    const want = { clientId: '1234-abc.apps.googleusercontent.com', clientSecret: SECRET };
    expect(sent.length === 2 && sent.every((a) => JSON.stringify(a) === JSON.stringify(want)), `connect arguments ${JSON.stringify(sent)}`);
    expect(!(await page.content()).includes(SECRET), 'the secret is in the page');
    await axe(page, 'main', 'radar page in the desktop window');
    expect(problems.length === 0, problems.join('\n  '));
  });
  test('radar: its options in Settings, and connecting Google in the demo', async ({ page, url }) => {
    problems.length = 0;
    await page.clock.install({ time: fixedTime });
    await page.goto(url);
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Settings' }).click();
    await openSection(page, 'Features');
    const group = page.locator('[data-group="Deadline Radar"]');
    if (!(await group.evaluate((d) => d.open))) await group.locator('summary').first().click();
    const row = page.locator('[data-feature="radar"]');
    await row.getByText('Options ↙').click();
    await row.getByText('Calendar access is on, and so is Reminders.').waitFor();

    const panel = row.getByRole('group', { name: 'Google Calendar and Tasks' });
    await panel.getByLabel('Client ID').fill('abc.apps.example.com');
    await panel.getByText('A client ID ends in .apps.googleusercontent.com.').waitFor();
    await panel.getByLabel('Client ID').fill('1234-abc.apps.googleusercontent.com');
    await panel.getByLabel('Client secret').fill(SECRET);
    await panel.getByRole('button', { name: 'Connect Google' }).click();
    await panel.getByText('Connected as').waitFor();
    expect((await panel.innerText()).includes('Connected as you@example.com.'), 'connected text');
    const calendars = row.getByRole('group', { name: 'Calendars' });
    await calendars.getByRole('checkbox', { name: 'Team · Google · you@example.com' }).waitFor();
    await axe(page, '[data-feature="radar"]', 'radar options');

    await calendars.getByRole('checkbox', { name: 'Home · iCloud' }).uncheck();
    await calendars.getByText('3 of 4 included.').waitFor();
    const ahead = row.getByLabel('Look ahead (days)');
    await ahead.fill('0');
    await ahead.blur();
    await page.waitForFunction(() => document.querySelector('[data-feature="radar"] input[type="number"]')?.value === '60');
    const words = row.getByLabel('Only events whose title contains');
    await words.fill('Review, review');
    await words.blur();
    await page.getByText('PC preferences saved.').or(page.getByText('Mac preferences saved.')).first().waitFor();

    await goRadar(page);
    await page.getByText('CALENDAR + REMINDERS + GOOGLE').waitFor();
    const rows = (await list(page).allInnerTexts()).map((r) => r.split('\n')[0]);
    const want = ['Return library books', 'Design review', 'Renew parking permit', 'Submit expense report', 'Quarterly review'];
    expect(JSON.stringify(rows) === JSON.stringify(want), `rows ${JSON.stringify(rows)}`);
    expect(problems.length === 0, problems.join('\n  '));
  });
}
