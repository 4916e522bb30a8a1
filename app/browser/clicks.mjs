// Double clicks in the demo: a control that appears under the pointer after the first click of a
// double click does not take the second.
import { fixedTime } from './views.mjs';

// A double click at the middle of `locator` whose first click is done, and the page redrawn,
// before the second arrives: the second lands on whatever is under the pointer by then.
async function doubleClick(page, locator, between) {
  const box = await locator.boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down({ clickCount: 1 });
  await page.mouse.up({ clickCount: 1 });
  await between();
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
}

export function registerClickTests(test, { expect }) {
  const open = async (page, url) => {
    await page.clock.install({ time: fixedTime });
    await page.goto(url);
    await page.getByRole('button', { name: 'Remove demo data' }).waitFor();
  };

  test('clicks: a double click on a focus preset starts the session and leaves it running', async ({ page, url }) => {
    await open(page, url);
    for (const where of ['Today', 'Focus']) {
      await page.getByRole('navigation', { name: 'Modules' }).getByRole('button', { name: where }).click();
      const stop = page.getByRole('button', { name: 'Stop & count whole minutes ■' });
      await doubleClick(page, page.getByRole('button', { name: '25 min ↗' }), () => stop.waitFor());
      // Had the second click stopped the session, the stop button would be gone and this wait fail.
      await page.clock.fastForward('02:00');
      await stop.click();
      await page.getByRole('status').filter({ hasText: 'Counted 2 whole minutes of focus.' }).waitFor();
      await page.getByRole('button', { name: 'Dismiss status' }).click();
    }
  });
}
