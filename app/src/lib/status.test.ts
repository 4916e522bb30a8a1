import { describe, expect, it } from 'vitest';
import { sampleSnapshot } from '../client/DemoDataClient';
import { errorText, statusText } from './status';

const snapshot = sampleSnapshot(new Date(2026, 2, 29));

describe('statusText', () => {
  it.each([
    ['a stopped focus timer, 25 minutes', { snapshot, creditedMinutes: 25, message: 'x' }, true, undefined, 'Counted 25 whole minutes of focus.'],
    ['a stopped focus timer, 1 minute', { snapshot, creditedMinutes: 1 }, true, undefined, 'Counted 1 whole minute of focus.'],
    ['a stopped focus timer, nothing', { snapshot, creditedMinutes: 0 }, true, undefined, 'Less than a minute, so nothing was counted.'],
    ['a stopped break shows the host message', { snapshot, creditedMinutes: 0, message: 'Counted 0 min of focus.' }, false, undefined, 'Counted 0 min of focus.'],
    ['a success text', { snapshot }, false, 'Conflict merged.', 'Conflict merged.'],
    ['a bare snapshot', snapshot, false, undefined, 'Saved.'],
    ['an empty message', { snapshot, message: '' }, false, undefined, 'Saved.'],
  ])('%s', (_name, answer, wasFocus, success, text) => {
    expect(statusText(answer, wasFocus, success)).toBe(text);
  });
});

describe('errorText', () => {
  it.each([
    ['an error', new Error('Disk full'), 'Disk full'],
    ['a text', 'Unknown space', 'Unknown space'],
    ['anything else', { code: 3 }, 'Something went wrong. Your changes may not have been saved; refresh before trying again.'],
  ])('%s', (_name, e, text) => {
    expect(errorText(e)).toBe(text);
  });
});
