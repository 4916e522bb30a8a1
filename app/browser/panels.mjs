// The update and export panels: the export's downloads on the demo, byte for byte, and the
// desktop updater against a fake host, with an accessibility check of both panels.
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { createServer } from 'vite';
import { openSection, seriousViolations, showSettings } from './helpers.mjs';
import { fixedTime } from './views.mjs';

const app = resolve(import.meta.dirname, '..');

// The files the page should have built: the demo's records through the export's own builders.
async function expectedFiles(format, now) {
  const server = await createServer({ root: app, logLevel: 'error', server: { middlewareMode: true, hmr: false, ws: false }, appType: 'custom' });
  try {
    const demo = await server.ssrLoadModule('/src/client/DemoDataClient.ts');
    const files = await server.ssrLoadModule('/src/features/exportHistory/files.ts');
    return files.buildExportFiles(demo.sampleSnapshot(now), format, now);
  } finally {
    await server.close();
  }
}

// Records every link the page makes for a download and every link it releases.
function watchLinks() {
  window.__links = [];
  const make = URL.createObjectURL.bind(URL);
  const release = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (blob) => {
    const url = make(blob);
    window.__links.push({ url, type: blob.type, released: false });
    return url;
  };
  URL.revokeObjectURL = (url) => {
    const link = window.__links.find((l) => l.url === url);
    if (link) link.released = true;
    release(url);
  };
}

// The host's update and export commands: a check that fails once for want of a network, a
// download with a size in three chunks that finishes when the test says so, and a restart.
function answerUpdates() {
  window.__checks = 0;
  window.__finish = null;
  const later = (ms) => new Promise((r) => setTimeout(r, ms));
  window.__answer = async (cmd, args, fns) => {
    switch (cmd) {
      case 'plugin:app|version':
        return '0.4.1';
      case 'plugin:updater|check':
        await later(50);
        if (window.__checks++ === 0) throw 'error sending request for url (https://releases.invalid/latest.json)';
        return { handle: 3, version: '0.5.0', body: 'Faster start.\n<img src=x onerror="window.__injected=1">', date: '2026-03-02T09:00:00Z' };
      case 'plugin:updater|download_and_install': {
        const report = fns.get(args.progressFnId);
        report({ event: 'Started', data: { contentLength: 3145728 } });
        report({ event: 'Progress', data: { chunkLength: 1048576 } });
        await new Promise((r) => (window.__finish = r));
        report({ event: 'Progress', data: { chunkLength: 2097152 } });
        report({ event: 'Finished' });
        return null;
      }
      case 'plugin:resources|close':
      case 'plugin:process|restart':
        return null;
      case 'export_history':
        if (args.format === 'csv') throw 'Some data files have problems. Resolve them in Tolvik before exporting.';
        return '/home/me/Downloads/Tolvik export 2026-03-10';
      default:
        throw `Command ${cmd} not found`;
    }
  };
}

export function registerPanelTests(test, { expect, installFakeHost, shots }) {
  const openSettings = async (page, url) => {
    await page.goto(url);
    await showSettings(page);
  };
  const exportRow = async (page) => {
    await openSection(page, 'Features');
    await page.locator('details[data-group="Tools"] > summary').click();
    return page.locator('li[data-feature="exportHistory"]');
  };
  const axeProblems = async (page) =>
    (await seriousViolations(page, page.locator('main'))).map((v) => `${v.id} (${v.nodes}) ${v.help}`);

  test('panels: the demo downloads the export files the desktop would write, and releases their links', async ({ page, url }) => {
    await page.clock.install({ time: fixedTime });
    await page.addInitScript(watchLinks);
    await openSettings(page, url);
    await openSection(page, 'Updates');
    const updates = page.getByRole('heading', { level: 2, name: 'Updates' }).locator('xpath=ancestor::section');
    await updates.getByText('Version 0.4.0').waitFor();
    const body = (await updates.locator('details').innerText()).replace(/\n+/g, '\n');
    expect(
      body === 'Version 0.4.0\nUpdates are available in the desktop app. This browser demo never checks for them.',
      `browser update panel: ${JSON.stringify(body)}`,
    );

    const row = await exportRow(page);
    for (const [format, button, names] of [
      ['csv', 'Export CSV', ['focus-sessions.csv', 'focus-days.csv', 'habits.csv', 'sleep.csv']],
      ['json', 'Export JSON', ['tolvik-export.json']],
    ]) {
      const downloads = [];
      const listener = (d) => downloads.push(d);
      page.on('download', listener);
      await row.getByRole('button', { name: button }).click();
      await row.getByRole('status').filter({ hasText: `Done. Browser demo: downloaded ${names.join(', ')}.` }).waitFor();
      for (let i = 0; downloads.length < names.length && i < 100; i++) await page.waitForTimeout(50);
      page.off('download', listener);
      const got = await Promise.all(downloads.map(async (d) => ({ name: d.suggestedFilename(), bytes: readFileSync(await d.path()) })));
      expect(JSON.stringify(got.map((f) => f.name)) === JSON.stringify(names), `${format} downloads ${got.map((f) => f.name)}`);
      // The JSON carries the moment of the press; the rest depends only on the demo's day.
      const at = format === 'json' ? new Date(JSON.parse(got[0].bytes.toString('utf8')).exportedAt) : new Date(fixedTime);
      const expected = await expectedFiles(format, at);
      for (const [i, f] of got.entries()) {
        expect(f.bytes.equals(Buffer.from(expected[i].text, 'utf8')), `${f.name} differs from the builder's bytes`);
      }
    }
    const links = await page.evaluate(() => window.__links);
    expect(links.length === 5 && links.every((l) => l.type === (l === links[4] ? 'application/json;charset=utf-8' : 'text/csv;charset=utf-8')), `link types ${JSON.stringify(links)}`);
    expect(links.every((l) => !l.released), 'a link was released before 10 seconds');
    await page.clock.fastForward(10000);
    await page.waitForFunction(() => window.__links.every((l) => l.released));
    const problems = await axeProblems(page);
    expect(problems.length === 0, problems.join('\n  '));
  });

  test('panels: the desktop updater checks, retries, downloads, asks nothing and restarts; the export reports the host', async ({ page, url, snapshot }) => {
    await page.addInitScript(answerUpdates);
    await page.addInitScript(installFakeHost, snapshot);
    await openSettings(page, url);
    await openSection(page, 'Updates');
    const section = page.getByRole('heading', { level: 2, name: 'Updates' }).locator('xpath=ancestor::section');
    const status = section.getByRole('status');
    await section.getByText('Version 0.4.1').waitFor();

    await section.getByRole('button', { name: 'Check for updates' }).click();
    await section.getByRole('alert').filter({ hasText: 'Could not check for updates. Make sure you are online, then try again.' }).waitFor();
    await section.getByRole('button', { name: 'Try again' }).click();
    await status.filter({ hasText: 'Downloading Tolvik 0.5.0…' }).waitFor();
    const bar = section.getByRole('progressbar', { name: 'Download progress' });
    await bar.waitFor();
    expect((await bar.getAttribute('aria-valuenow')) === '33', `progress ${await bar.getAttribute('aria-valuenow')}`);
    await section.getByText('33%').waitFor();
    const notes = section.getByLabel('Release notes');
    expect((await notes.innerText()) === 'Faster start.\n<img src=x onerror="window.__injected=1">', 'release notes not shown as text');
    expect(!(await page.evaluate(() => window.__injected)), 'the release notes ran as markup');
    await section.screenshot({ path: join(shots, 'panel-update-downloading.png') });

    // Leaving Settings does not stop the download; coming back shows where it stands.
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Today' }).click();
    await page.evaluate(() => window.__finish());
    await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: 'Settings' }).click();
    await status.filter({ hasText: 'Tolvik 0.5.0 is ready. Restart to finish updating.' }).waitFor();
    await section.getByText('Your data is saved on disk, and a running focus timer keeps its time through the restart.').waitFor();
    const problems = await axeProblems(page);

    await section.getByRole('button', { name: 'Restart now' }).click();
    await status.filter({ hasText: 'Restarting…' }).waitFor();

    const row = await exportRow(page);
    await row.getByRole('button', { name: 'Export CSV' }).click();
    await row.getByRole('alert').filter({ hasText: 'Some data files have problems. Resolve them in Tolvik before exporting.' }).waitFor();
    await row.getByRole('button', { name: 'Export JSON' }).click();
    await row.getByRole('status').filter({ hasText: 'Done. Exported to/home/me/Downloads/Tolvik export 2026-03-10' }).waitFor();
    expect((await row.getByRole('alert').count()) === 0, 'the failure stayed after a success');
    await row.screenshot({ path: join(shots, 'panel-export-done.png') });

    const calls = await page.evaluate(() =>
      window.__calls
        .filter((c) => (c.cmd.startsWith('plugin:') && !c.cmd.startsWith('plugin:event')) || c.cmd === 'export_history')
        .map((c) => (c.args?.progressFnId ? { ...c, args: { ...c.args, progressFnId: typeof c.args.progressFnId } } : c)),
    );
    const expected = [
      { cmd: 'plugin:app|version' },
      { cmd: 'plugin:updater|check', args: {} },
      { cmd: 'plugin:updater|check', args: {} },
      { cmd: 'plugin:updater|download_and_install', args: { handle: 3, progressFnId: 'number' } },
      { cmd: 'plugin:process|restart' },
      { cmd: 'export_history', args: { format: 'csv' } },
      { cmd: 'export_history', args: { format: 'json' } },
    ];
    expect(JSON.stringify(calls) === JSON.stringify(expected), `host calls ${JSON.stringify(calls)}`);
    expect(problems.length === 0, problems.join('\n  '));
  });
}
