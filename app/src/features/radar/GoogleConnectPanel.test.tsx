import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, fakeHost } from '../../test/fakes';
import { DemoRadarClient } from './demoClient';
import { GoogleConnectPanel } from './GoogleConnectPanel';
import type { GoogleStatus } from './radar';
import { TestRadarClient } from './testClient';

afterEach(() => {
  cleanup();
  delete window.tolvikHost;
});

const ID = '1234-abc.apps.googleusercontent.com';
const SECRET = 'GOCSPX-very-secret';

async function mount(client: TestRadarClient | DemoRadarClient, confirm = vi.fn(async () => true)) {
  const view = render(<GoogleConnectPanel client={client} confirm={confirm} />);
  await act(async () => {});
  return { ...view, confirm };
}

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const type = (name: string, text: string) => fireEvent.change(field(name), { target: { value: text } });
const connectButton = () => screen.getByRole('button', { name: /Connect Google|Waiting for Google/ }) as HTMLButtonElement;

describe('the Google connect panel, not connected', () => {
  it.each([
    ['both empty', '', '', false, false],
    ['no secret', ID, '', false, false],
    ['only spaces as secret', ID, '   ', false, false],
    ['an id without the suffix', '1234-abc', SECRET, false, true],
    ['the suffix alone', '.apps.googleusercontent.com', SECRET, false, true],
    ['a good id and secret', `  ${ID} `, SECRET, true, false],
  ])('%s', async (_name, id, secret, enabled, hint) => {
    await mount(new TestRadarClient());
    type('Client ID', id);
    type('Client secret', secret);
    expect(connectButton().disabled).toBe(!enabled);
    expect(screen.queryByText('A client ID ends in .apps.googleusercontent.com.') !== null).toBe(hint);
    expect(field('Client ID').getAttribute('aria-invalid')).toBe(hint ? 'true' : null);
  });

  it('sends both fields trimmed, waits for the browser, then forgets the secret', async () => {
    const client = new TestRadarClient();
    const answer = deferred<GoogleStatus>();
    client.googleConnect.mockReturnValue(answer.promise);
    await mount(client);
    type('Client ID', ` ${ID}\t`);
    type('Client secret', ` ${SECRET} `);
    expect(field('Client secret').type).toBe('password');
    expect(field('Client secret').autocomplete).toBe('off');
    expect(field('Client ID').getAttribute('spellcheck')).toBe('false');
    await act(async () => void fireEvent.click(connectButton()));
    expect(client.googleConnect).toHaveBeenCalledWith(ID, SECRET);
    expect(connectButton().textContent).toBe('Waiting for Google in your browser…');
    expect(connectButton().disabled).toBe(true);
    expect(field('Client ID').disabled && field('Client secret').disabled).toBe(true);
    // An answer that still reads disconnected keeps the form, so the emptied field shows.
    await act(async () => answer.resolve({ supported: true, connected: false, account: null, tasks: false }));
    expect(field('Client secret').value).toBe('');
    expect(field('Client ID').value).toBe(` ${ID}\t`);
    expect(document.body.innerHTML).not.toContain(SECRET);
  });

  it.each([
    ['an error object shows its message', new Error('Google: access_denied'), 'Google: access_denied'],
    ['a text from the host shows as it stands', 'Could not open the browser (error 2).', 'Could not open the browser (error 2).'],
    ['anything else', { code: 7 }, 'Something went wrong.'],
    ['markup in a message stays text', '<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
  ])('a failed connect: %s', async (_name, failure, shown) => {
    const client = new TestRadarClient();
    client.googleConnect.mockRejectedValue(failure);
    await mount(client);
    type('Client ID', ID);
    type('Client secret', SECRET);
    await act(async () => void fireEvent.click(connectButton()));
    expect(screen.getByRole('alert').textContent).toBe(shown);
    expect(document.querySelector('img')).toBeNull();
    expect(connectButton().textContent).toBe('Connect Google');
    // The next attempt starts with the old problem gone.
    client.googleConnect.mockReturnValue(new Promise(() => {}));
    await act(async () => void fireEvent.click(connectButton()));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it("the demo refuses the host's way, and connects", async () => {
    const client = new DemoRadarClient(() => new Date(2026, 2, 10, 10), 'mac');
    await expect(client.googleConnect('abc', SECRET)).rejects.toThrow(
      'That does not look like a Google OAuth client ID (it ends in .apps.googleusercontent.com).',
    );
    await expect(client.googleConnect(ID, '  ')).rejects.toThrow('Paste the client secret that came with the client ID.');
    await mount(client);
    type('Client ID', ID);
    type('Client secret', SECRET);
    await act(async () => void fireEvent.click(connectButton()));
    expect(screen.getByText(/Connected as/).textContent).toContain('Connected as you@example.com.');
  });

  it.each([
    [
      'windows',
      'Windows NT 10.0',
      'Read Google Calendar events and Google Tasks with a due date. Tolvik asks for read-only access, keeps the sign-in in Windows Credential Manager and talks only to Google.',
    ],
    [
      'windows',
      'X11; Linux x86_64',
      'Read Google Calendar events and Google Tasks with a due date. Tolvik asks for read-only access, keeps the sign-in in your desktop\u2019s keyring (the Secret Service) and talks only to Google.',
    ],
    [
      'mac',
      'X11; Linux x86_64',
      'Read Google Calendar and Google Tasks directly, alongside iCloud. Tolvik asks for read-only access, keeps the sign-in in your Keychain and talks only to Google.',
    ],
  ])('the hint in the %s wording on %s, and the how-to', async (p, system, hint) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(`Mozilla/5.0 (${system}) AppleWebKit/605.1.15`);
    if (p === 'windows') window.tolvikHost = fakeHost();
    await mount(new TestRadarClient());
    expect(screen.getByText(hint)).toBeTruthy();
    expect(screen.getByRole('group', { name: 'Google Calendar and Tasks' })).toBeTruthy();
    const steps = [...document.querySelectorAll('details li')].map((li) => li.textContent);
    expect(steps).toEqual([
      'In https://console.cloud.google.com/, create a project and enable the Google Calendar API and the Google Tasks API.',
      'Under Google Auth Platform, set up the consent screen (External) and add yourself as a test user.',
      'Under Clients, create an OAuth client of type Desktop app.',
      'Copy its client ID and client secret here.',
    ]);
    expect(document.querySelector('details')!.open).toBe(false);
  });
});

describe('the Google connect panel, connected', () => {
  const connected = (patch: Partial<GoogleStatus> = {}) => {
    const client = new TestRadarClient();
    client.google = { supported: true, connected: true, account: 'me@example.org', tasks: true, ...patch };
    return client;
  };

  it.each([
    ['windows', true, 'Connected as me@example.org. Its calendars and task lists are in the lists below.'],
    [
      'windows',
      false,
      'Connected as me@example.org. Its calendars and task lists are in the lists below. Google Tasks are not included yet: disconnect and connect again to add them.',
    ],
    [
      'mac',
      true,
      'Connected as me@example.org. Its calendars and task lists are in the lists below, next to iCloud and the rest of macOS Calendar and Reminders.',
    ],
  ])('%s wording, tasks %s', async (p, tasks, text) => {
    if (p === 'windows') window.tolvikHost = fakeHost();
    await mount(connected({ tasks }));
    expect(screen.getByText(/Connected as/).textContent).toBe(text);
    expect(screen.getByText('me@example.org').tagName).toBe('B');
  });

  it('disconnects only when confirmed', async () => {
    const client = connected();
    const answer = deferred<GoogleStatus>();
    client.googleDisconnect.mockReturnValue(answer.promise);
    const confirm = vi.fn(async () => false);
    await mount(client, confirm);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Disconnect' })));
    expect(confirm).toHaveBeenCalledWith('Disconnect Google? Its events and tasks leave the radar.');
    expect(client.googleDisconnect).not.toHaveBeenCalled();
    confirm.mockResolvedValue(true);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Disconnect' })));
    const button = screen.getByRole('button', { name: 'Disconnecting…' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    await act(async () => answer.resolve({ supported: true, connected: false, account: null, tasks: false }));
    expect(screen.getByRole('button', { name: 'Connect Google' })).toBeTruthy();
  });

  it('an account name with markup is shown as text', async () => {
    await mount(connected({ account: '<b onclick="x()">boss</b>' }));
    expect(screen.getByText('<b onclick="x()">boss</b>')).toBeTruthy();
    expect(document.querySelector('[onclick]')).toBeNull();
  });

  it.each([
    ['shows nothing when Google is not supported', { supported: false, connected: false, account: null, tasks: false }],
  ])('%s', async (_name, status) => {
    const client = new TestRadarClient();
    client.google = status;
    const { container } = await mount(client);
    expect(container.innerHTML).toBe('');
  });
});
