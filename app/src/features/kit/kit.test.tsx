import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { AutoCyclePanel } from '../autoCycle/AutoCyclePanel';
import { AwayDetectionPanel } from '../awayDetection/AwayDetectionPanel';
import type { ConfigProps } from '../registry';
import { wholeIn } from './oneNumber';
import { useFeatureEdits } from './useFeatureEdits';

afterEach(cleanup);

describe('a whole number in bounds', () => {
  it.each([
    ['5', 5],
    [' 7 ', 7],
    ['', null],
    ['  ', null],
    ['0', null],
    ['61', null],
    ['2.5', null],
  ])('%j reads as %s', (text, n) => expect(wholeIn(text, 1, 60)).toBe(n));
});

describe('the one-number options', () => {
  const features = sampleSnapshot(new Date(2026, 4, 12)).preferences.features;
  const mount = (Panel: typeof AwayDetectionPanel, id: 'awayDetection' | 'autoCycle') => {
    const save = vi.fn(async (_v: unknown) => true);
    const props = { id, value: features[id], features, snapshot: sampleSnapshot(new Date()), busy: false, save } as unknown as ConfigProps;
    render(<Panel {...props} />);
    return save;
  };

  it.each([
    ['away detection', AwayDetectionPanel, 'awayDetection', 'Away after (minutes)', 'Enter a whole number of minutes from 1 to 60.', 'idleMinutes', '61'],
    ['auto-cycle', AutoCyclePanel, 'autoCycle', 'Long break every (sessions)', 'Enter a whole number from 2 to 12.', 'longBreakEvery', '1'],
  ] as const)('%s: an emptied or out-of-range field warns and saves nothing; a good one saves', async (_n, Panel, id, label, problem, field, bad) => {
    const save = mount(Panel, id);
    const input = screen.getByLabelText(label);
    const button = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    for (const text of ['', bad]) {
      fireEvent.change(input, { target: { value: text } });
      expect(screen.getByRole('alert').textContent).toBe(problem);
      await act(async () => void fireEvent.submit(input.closest('form')!));
      expect(save).not.toHaveBeenCalled();
    }
    fireEvent.change(input, { target: { value: '7' } });
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => void fireEvent.submit(input.closest('form')!));
    expect(save).toHaveBeenCalledWith({ ...features[id], [field]: 7 });
  });

  it('auto-cycle names the session in its help, or Nth while invalid', () => {
    mount(AutoCyclePanel, 'autoCycle');
    expect(screen.getByText(/on every 4 completed session today/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Long break every (sessions)'), { target: { value: '' } });
    expect(screen.getByText(/on every Nth completed session today/)).toBeTruthy();
  });
});

describe('the edits of a kit form', () => {
  it('lie over the latest stored value, and count as changes only while they differ from it', () => {
    const save = vi.fn(async (_v: { a: number; b: string }) => true);
    const { result, rerender } = renderHook(({ stored }) => useFeatureEdits(stored, save, () => null), {
      initialProps: { stored: { a: 1, b: 'x' } },
    });
    act(() => result.current.set({ a: 2 }));
    rerender({ stored: { a: 1, b: 'saved elsewhere' } });
    expect([result.current.draft, result.current.dirty]).toEqual([{ a: 2, b: 'saved elsewhere' }, true]);
    act(() => result.current.set({ a: 1 }));
    expect(result.current.dirty).toBe(false);
  });
});
