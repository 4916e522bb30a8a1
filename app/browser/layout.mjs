// The frame at the window's minimum size and content that must fit its card, in the demo.
import { fixedTime } from './views.mjs';

export function registerLayoutTests(test, { expect }) {
  const open = async (page, url, size) => {
    await page.setViewportSize(size);
    await page.clock.install({ time: fixedTime });
    await page.goto(url);
    await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
  };

  test('layout: at 760×560 every page chosen in the top bar shows its header below the bar', async ({ page, url }) => {
    await open(page, url, { width: 760, height: 560 });
    const views = await page.locator('.nav-item').evaluateAll((els) => els.map((e) => e.dataset.view));
    const hidden = [];
    // From the top of a page and from far down one.
    for (const scrolled of [false, true]) {
      for (const id of views) {
        if (scrolled) await page.evaluate(() => window.scrollTo(0, document.scrollingElement.scrollHeight));
        await page.locator(`.nav-item[data-view="${id}"]`).click();
        await page.locator(`.nav-item[data-view="${id}"][aria-current="page"]`).waitFor();
        const cut = await page.evaluate(() => {
          const bar = document.querySelector('.sidebar').getBoundingClientRect().bottom;
          return ['.eyebrow', '.theme-button', '.stamp'].filter((s) => document.querySelector(s).getBoundingClientRect().top < bar);
        });
        if (cut.length) hidden.push(`${id}${scrolled ? ' (from below)' : ''}: ${cut.join(' ')}`);
      }
    }
    expect(hidden.length === 0, `under the top bar: ${hidden.join('; ')}`);
  });

  test('layout: every symbol of the frame and emoji in names draw a glyph', async ({ page, url }) => {
    await open(page, url, { width: 1200, height: 840 });
    await page.evaluate(() => document.fonts.ready);
    const symbols = await page.locator('.nav-symbol, .theme-button').allInnerTexts();
    const missing = await missingGlyphs(page, [...new Set([...symbols, '☾', '☼', '🙂', '🎉', '❤️'])]);
    expect(missing.length === 0, `drawn as an empty box: ${missing.join(' ')}`);
  });
}

// Characters no installed font has draw as the same empty box; a code point no font will ever
// have (a private-use one) draws that box for comparison.
export async function missingGlyphs(page, chars) {
  return page.evaluate((list) => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 40;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.font = `32px ${getComputedStyle(document.body).fontFamily}`;
    const draw = (c) => {
      ctx.clearRect(0, 0, 40, 40);
      ctx.fillText(c, 2, 32);
      return ctx.getImageData(0, 0, 40, 40).data.join();
    };
    const box = draw('\u{10FFFD}');
    return list.filter((c) => draw(c) === box);
  }, chars);
}
