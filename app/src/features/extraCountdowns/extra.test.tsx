import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import type { ExtraCountdown, ExtraCountdownsConfig, Snapshot } from '../../lib/types';
import type { ConfigProps } from '../registry';
import { ExtraCountdownsCard } from './ExtraCountdownsCard';
import { ExtraCountdownsPanel, newCountdownId } from './ExtraCountdownsPanel';
import { countdownProgress } from './progress';

afterEach(cleanup);

const now = new Date(2026, 4, 12, 15);
const item = (id: string, startDate: string, endDate: string, title = `T${id}`): ExtraCountdown => ({ id, title, startDate, endDate });

function snapshotWith(items: ExtraCountdown[]): Snapshot {
  const s = sampleSnapshot(now);
  s.preferences.features.extraCountdowns = { enabled: true, items };
  return s;
}

describe('countdownProgress and the card state', () => {
  it.each([
    { name: 'not started yet', start: '2026-05-15', end: '2026-05-25', startsIn: 3, finished: false, state: 'Not started' },
    { name: 'running', start: '2026-05-02', end: '2026-05-21', startsIn: 0, finished: false, state: '9 days left' },
    { name: 'one day left', start: '2026-05-02', end: '2026-05-13', startsIn: 0, finished: false, state: '1 day left' },
    { name: 'its last day', start: '2026-05-02', end: '2026-05-12', startsIn: 0, finished: false, state: 'Last day' },
    { name: 'ended yesterday', start: '2026-05-01', end: '2026-05-11', startsIn: 0, finished: true, state: 'Finished' },
  ])('$name', ({ start, end, startsIn, finished, state }) => {
    const c = item('a', start, end);
    const s = snapshotWith([c]);
    const p = countdownProgress(c, s.settings, now);
    expect({ startsIn: p.startsIn, finished: p.finished }).toEqual({ startsIn, finished });
    if (finished) expect({ percent: p.percent, daysLeft: p.daysLeft }).toEqual({ percent: 100, daysLeft: 0 });
    render(<ExtraCountdownsCard snapshot={s} now={now} busy={false} run={vi.fn()} confirm={vi.fn()} />);
    const card = screen.getByRole('heading', { name: 'Ta' }).parentElement!;
    expect(card.textContent!.replace('Ta', '')).toBe(state);
    expect(screen.getByRole('progressbar').getAttribute('aria-label')).toBe(`Ta: ${p.percent}% elapsed`);
    expect(screen.getByText(/elapsed ·/).textContent).toBe(
      `${p.percent}% elapsed · ${startsIn ? 'starts in 3 days · ' : ''}${start} → ${end}`,
    );
  });

  it('renders a title as text, never as markup', () => {
    render(
      <ExtraCountdownsCard snapshot={snapshotWith([item('a', '2026-05-01', '2026-06-01', '<b>x</b>')])} now={now} busy={false} run={vi.fn()} confirm={vi.fn()} />,
    );
    expect(screen.getByRole('heading', { name: '<b>x</b>' })).toBeTruthy();
  });
});

describe('new countdown ids', () => {
  it('start with c and skip an id already taken', () => {
    const parts = ['abc123def456', 'fff000aaa111'];
    expect(newCountdownId([item('cabc123def456', '2026-01-01', '2026-01-02')], () => parts.shift()!)).toBe('cfff000aaa111');
    expect(newCountdownId([])).toMatch(/^c[a-z0-9]{8,12}$/);
  });
});

describe('the extra countdowns form', () => {
  const mount = (items: ExtraCountdown[], save = vi.fn(async (_v: ExtraCountdownsConfig) => true)) => {
    const s = snapshotWith(items);
    const value = s.preferences.features.extraCountdowns;
    const props = { id: 'extraCountdowns', value, features: s.preferences.features, snapshot: s, busy: false, save } as unknown as ConfigProps;
    const view = render(<ExtraCountdownsPanel {...props} />);
    return { save, rerender: (v: ExtraCountdownsConfig) => view.rerender(<ExtraCountdownsPanel {...props} value={v} />) };
  };
  const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

  it('an end before the start shows the row failure and blocks the save; the first row cannot move up', () => {
    mount([item('a', '2026-05-01', '2026-06-01'), item('b', '2026-05-01', '2026-06-01')]);
    expect(button('Move Ta up').disabled).toBe(true);
    expect(button('Move Tb down').disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('End date of Ta'), { target: { value: '2026-04-01' } });
    expect(screen.getByRole('alert').textContent).toBe('End date precedes start date');
    expect(button('Save countdowns').disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Title of Tb'), { target: { value: '  ' } });
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toEqual(['End date precedes start date', 'Give this countdown a title.']);
    expect(screen.getByLabelText('Start date of countdown 2')).toBeTruthy();
  });

  it('the thirteenth cannot be added; the count follows the working copy', () => {
    mount(Array.from({ length: 11 }, (_, i) => item(`x${i}`, '2026-05-01', '2026-06-01')));
    fireEvent.click(button('Add countdown'));
    expect(screen.getByText('12 / 12')).toBeTruthy();
    expect(button('Add countdown').disabled).toBe(true);
    expect(screen.getByRole('status').textContent).toBe('Unsaved changes.');
  });

  it('saves the moved, trimmed list, says so, and follows a change of the stored items', async () => {
    const { save, rerender } = mount([item('a', '2026-05-01', '2026-06-01'), item('b', '2026-05-01', '2026-06-01')]);
    fireEvent.click(button('Move Tb up'));
    fireEvent.change(screen.getByLabelText('Title of Ta'), { target: { value: ' Trip ' } });
    await act(async () => void fireEvent.click(button('Save countdowns')));
    expect(save.mock.calls[0]![0].items.map((c) => c.title)).toEqual(['Tb', 'Trip']);
    expect(screen.getByRole('status').textContent).toBe('Saved.');
    rerender({ enabled: true, items: [item('z', '2026-05-01', '2026-06-01')] });
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    expect(screen.getByRole('status').textContent).toBe('');
  });
});
