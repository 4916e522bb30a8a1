// The page's figures, measured on the built page (../out): its compressed size, the first frame
// after the snapshot, and what perf.mjs measures over ten years of data and per page shown.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { measureRendering } from './perf.mjs';
import { installFakeHost, openBrowser, out } from './session.mjs';

// From navigation to the first animation frame after the snapshot's first render.
async function timeToFirstFrame(context, url) {
  const page = await context.newPage();
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (!document.querySelector('.demo-banner button')) return;
      observer.disconnect();
      requestAnimationFrame(() => (window.__firstFrame = performance.now()));
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(url);
  const ms = await page.waitForFunction(() => window.__firstFrame).then((h) => h.jsonValue());
  await page.close();
  return ms;
}

function compressedSizes() {
  const files = readdirSync(out, { recursive: true }).map(String);
  const size = (ext) =>
    files
      .filter((f) => f.endsWith(ext))
      .reduce(
        (sum, f) =>
          sum + brotliCompressSync(readFileSync(join(out, f)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
        0,
      );
  return { js: size('.js'), css: size('.css') };
}

const { context, url, profile, snapshot, close } = await openBrowser();
try {
  const runs = [];
  for (let i = 0; i < 5; i++) runs.push(await timeToFirstFrame(context, url));
  runs.sort((a, b) => a - b);
  const { js, css } = compressedSizes();
  console.log(`page: script ${(js / 1024).toFixed(1)} KB, style ${(css / 1024).toFixed(1)} KB (Brotli 11)`);
  console.log(`page: first frame with a snapshot after ${runs[2].toFixed(0)} ms (median of 5)`);
  for (const line of await measureRendering(context, url, snapshot, installFakeHost, profile)) console.log(line);
} finally {
  await close();
}
