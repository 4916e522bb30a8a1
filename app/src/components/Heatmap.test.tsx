import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { addDays, dateKey, parseDateKey } from '../lib/compute';
import { Heatmap } from './Heatmap';

afterEach(cleanup);

// Three weeks from Friday 1 May 2026, a column a week; the last week ends two days early.
function grid(columns = 3, days = 19) {
  const first = parseDateKey('2026-05-01');
  const cells = [];
  for (let r = 0; r < 7; r++) {
    for (let c = 0; c < columns; c++) {
      const n = 7 * c + r;
      cells.push(n < days ? { date: dateKey(addDays(first, n)), color: '#39d353', opacity: 1, count: 1 } : null);
    }
  }
  return cells;
}

const mount = (selected: string) => {
  const onPick = vi.fn();
  render(
    <Heatmap cells={grid()} columns={3} label="Habit history" onPick={onPick} selected={selected} appearance={{ cellSize: 10, gap: 2 }} />,
  );
  return onPick;
};
const day = (date: string) => screen.getByRole('button', { name: `${date}: 1 tasks done` });
const tabStops = () =>
  screen
    .getAllByRole('button')
    .filter((b) => b.tabIndex === 0)
    .map((b) => b.getAttribute('aria-label')!.slice(0, 10));

it('the heatmap is one tab stop, on the selected day', () => {
  mount('2026-05-09');
  expect(screen.getAllByRole('button')).toHaveLength(19);
  expect(tabStops()).toEqual(['2026-05-09']);
});

it('without the selected day in view, the tab stop is on the last day', () => {
  mount('2026-04-02');
  expect(tabStops()).toEqual(['2026-05-19']);
});

it.each([
  ['ArrowUp', 'the day before', '2026-05-09', '2026-05-08'],
  ['ArrowDown', 'the day after', '2026-05-09', '2026-05-10'],
  ['ArrowUp', 'the day before, across weeks', '2026-05-08', '2026-05-07'],
  ['ArrowLeft', 'the week before', '2026-05-09', '2026-05-02'],
  ['ArrowRight', 'the week after', '2026-05-09', '2026-05-16'],
  ['Home', 'the first day', '2026-05-09', '2026-05-01'],
  ['End', 'the last day', '2026-05-09', '2026-05-19'],
  ['ArrowLeft', 'nothing in the first week', '2026-05-03', '2026-05-03'],
  ['ArrowRight', 'nothing past the last day', '2026-05-14', '2026-05-14'],
  ['ArrowDown', 'nothing after the last day', '2026-05-19', '2026-05-19'],
])('%s moves to %s', (key, _what, from, to) => {
  mount('2026-05-09');
  day(from).focus();
  fireEvent.focus(day(from)); // as a browser reports it
  fireEvent.keyDown(day(from), { key });
  expect(document.activeElement).toBe(day(to));
  expect(tabStops()).toEqual([to]);
});

it('a click picks a day and focus anywhere moves the tab stop there', () => {
  const onPick = mount('2026-05-09');
  fireEvent.click(day('2026-05-16'));
  expect(onPick).toHaveBeenCalledWith('2026-05-16');
  fireEvent.focus(day('2026-05-02'));
  expect(tabStops()).toEqual(['2026-05-02']);
});
