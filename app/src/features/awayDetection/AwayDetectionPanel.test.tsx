import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { configProps, fakeHost } from '../../test/fakes';
import { AwayDetectionPanel } from './AwayDetectionPanel';

afterEach(() => {
  cleanup();
  delete window.tolvikHost;
});

const checks = /checks every half minute how long the keyboard and mouse have been untouched/;
const noIdleTime = /This desktop gives no idle time/;

describe('the away detection help', () => {
  it.each([
    ['a desktop with an idle clock', { session: null, away: false, awayMinutes: 0 }, true],
    ['a desktop without one', { session: null, away: false, awayMinutes: 0, idleTime: false }, false],
    ['a plain browser', undefined, true],
  ])('%s', async (_name, status, idleTime) => {
    if (status) window.tolvikHost = fakeHost((cmd) => (cmd === 'away_status' ? status : null));
    render(<AwayDetectionPanel {...configProps('awayDetection', sampleSnapshot(new Date())).props} />);
    await act(async () => {});
    expect(screen.queryByText(checks) !== null).toBe(idleTime);
    expect(screen.queryByText(noIdleTime) !== null).toBe(!idleTime);
  });
});
