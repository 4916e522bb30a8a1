import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import type { Operation, Snapshot } from '../../lib/types';
import { fakeHost } from '../../test/fakes';
import { AwayBanner } from './AwayBanner';

const now = new Date(2026, 4, 12, 12);
const START = now.getTime() - 30 * 60000;

afterEach(() => {
  cleanup();
  delete window.tolvikHost;
});

function snapshot(patch: (s: Snapshot) => void = () => {}): Snapshot {
  const s = sampleSnapshot(now);
  s.preferences.features.focus = true;
  s.preferences.features.awayDetection = { ...s.preferences.features.awayDetection, enabled: true };
  s.focus.state = { type: 'focus', minutes: 50, start: START, end: START + 50 * 60000 };
  patch(s);
  return s;
}

function mount(s: Snapshot, answer: (cmd: string) => unknown) {
  const host = fakeHost(answer);
  window.tolvikHost = host;
  const run = vi.fn(async (_op: Operation) => true);
  const view = render(<AwayBanner snapshot={s} busy={false} run={run} />);
  return { host, run, view };
}

const away = (session: number, minutes = 12) => ({ session, away: true, awayMinutes: minutes });

describe('the away banner', () => {
  it.each([
    ['away in the watched session', (_s: Snapshot) => {}, away(START), true],
    ['away in another session', (_s: Snapshot) => {}, away(START + 1), false],
    ['not away', (_s: Snapshot) => {}, { session: START, away: false, awayMinutes: 0 }, false],
    ['away detection off', (s: Snapshot) => (s.preferences.features.awayDetection.enabled = false), away(START), false],
    ['on a break', (s: Snapshot) => (s.focus.state!.type = 'break'), away(START), false],
  ])('%s', async (_name, patch, status, shown) => {
    mount(snapshot(patch), (cmd) => (cmd === 'away_status' ? status : 1));
    await act(async () => {});
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(
      shown ? "Still focusing? You've been away 12 min.Keep goingStop timer" : null,
    );
  });

  it('follows away events, and Keep going closes it even when the dismissal fails', async () => {
    const { host } = mount(snapshot(), (cmd) => {
      if (cmd === 'away_status') return { session: START, away: false, awayMinutes: 0 };
      if (cmd === 'away_dismiss') throw new Error('gone');
      return 7;
    });
    await act(async () => {});
    expect(screen.queryByRole('status')).toBeNull();
    const fn = [...host.fns.values()][0]!;
    await act(async () => fn({ event: 'tolvik://away', listenerId: 7, payload: away(START, 5) }));
    expect(screen.getByRole('status').textContent).toContain("You've been away 5 min.");
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Keep going' })));
    expect(host.invoke).toHaveBeenCalledWith('away_dismiss', { session: START });
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('Stop timer stops it; going away ends the listening', async () => {
    const { host, run, view } = mount(snapshot(), (cmd) => (cmd === 'away_status' ? away(START) : 7));
    await act(async () => {});
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Stop timer' })));
    expect(run).toHaveBeenCalledWith({ kind: 'stop_timer' });
    view.unmount();
    await act(async () => {});
    expect(host.invoke).toHaveBeenCalledWith('plugin:event|unlisten', { event: 'tolvik://away', listenerId: 7 });
    expect(host.fns.size).toBe(0);
  });

  it('never shows in a plain browser', async () => {
    render(<AwayBanner snapshot={snapshot()} busy={false} run={vi.fn()} />);
    await act(async () => {});
    expect(screen.queryByRole('status')).toBeNull();
  });
});
