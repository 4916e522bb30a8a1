// The built page (../out) served by vite preview and opened in Debian's Chromium behind a stand-in
// desktop host: what the browser tests and the benchmark share.
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer as netServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { createServer, preview } from 'vite';

export const app = resolve(import.meta.dirname, '..');
export const out = resolve(app, '../out');
const args = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const freePort = () =>
  new Promise((res, rej) => {
    const s = netServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
    s.on('error', rej);
  });

// The desktop tests' data: the demo's own sample snapshot, so the two never drift apart.
async function sampleSnapshot() {
  const server = await createServer({ root: app, logLevel: 'error', server: { middlewareMode: true, hmr: false, ws: false }, appType: 'custom' });
  try {
    const mod = await server.ssrLoadModule('/src/client/DemoDataClient.ts');
    return mod.sampleSnapshot(new Date());
  } finally {
    await server.close();
  }
}

// The fake desktop host, installed before any page script runs; it records every call.
export function installFakeHost(snapshot) {
  const calls = [];
  const fns = new Map();
  let next = 1;
  window.__calls = calls;
  window.__emitChanged = () => {
    for (const fn of fns.values()) fn({ event: 'tolvik://changed', listenerId: 1, payload: null });
  };
  window.tolvikHost = Object.freeze({
    invoke(cmd, a) {
      calls.push({ cmd, args: a });
      switch (cmd) {
        case 'get_snapshot':
          // Without a snapshot the page stays in its loading state.
          return snapshot ? Promise.resolve(structuredClone(snapshot)) : new Promise(() => {});
        case 'resolve_conflict':
          return Promise.resolve(structuredClone(snapshot));
        case 'set_preferences':
          snapshot.preferences = structuredClone(a.preferences);
          return Promise.resolve(structuredClone(snapshot));
        case 'google_drive_folder':
          return Promise.resolve('/home/tester/Google Drive/My Drive/Tolvik');
        case 'plugin:event|listen':
          return Promise.resolve(1);
        case 'plugin:event|unlisten':
          return Promise.resolve(null);
        default:
          // A test may answer more commands through an init script of its own.
          return window.__answer ? window.__answer(cmd, a, fns) : Promise.reject(`Command ${cmd} not found`);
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

/** The page served and a browser opened on it, with the sample snapshot; `close` ends both. */
export async function openBrowser() {
  const port = await freePort();
  const server = await preview({ root: app, logLevel: 'error', preview: { port, strictPort: true, host: '127.0.0.1' } });
  const profile = mkdtempSync(join(tmpdir(), 'tolvik-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args,
    headless: true,
    viewport: { width: 1200, height: 840 },
    timezoneId: 'Europe/Berlin',
  });
  const close = async () => {
    await context.close();
    await new Promise((r) => server.httpServer.close(r));
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, url: `http://127.0.0.1:${port}/`, profile, snapshot: await sampleSnapshot(), close };
}
