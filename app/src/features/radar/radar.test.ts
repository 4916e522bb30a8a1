import { describe, expect, it } from 'vitest';
import { defaultFeatures } from '../../lib/records';
import type { RadarConfig } from '../../lib/types';
import { filterRadarItems, isClientId, radarUrgency, radarWhenLabel, type RadarItem } from './radar';
import { radarEvent, radarTask } from './testClient';

// Tuesday 10 March 2026, 10:00 in Berlin.
const now = new Date(2026, 2, 10, 10, 0);
const at = (day: number, h = 0, m = 0, ms = 0) => new Date(2026, 2, day, h, m, 0, ms).getTime();
const config = (patch: Partial<RadarConfig> = {}): RadarConfig => ({
  ...defaultFeatures.radar,
  daysAhead: 5,
  overdueDaysBack: 2,
  ...patch,
});
const event = radarEvent;
const task = radarTask;
const titles = (items: RadarItem[]) => items.map((i) => i.title);

describe('filterRadarItems', () => {
  it.each<[string, RadarItem[], Partial<RadarConfig>, string[]]>([
    ['a task dated exactly the window end stays, an event starting there goes', [task('T', at(15)), event('E', at(15))], {}, ['T']],
    ['a task dated exactly the overdue bound stays, a millisecond earlier goes', [task('T', at(8)), task('U', at(8) - 1)], {}, ['T']],
    ['a timed event ending now goes, one ending a millisecond later stays', [event('A', at(10, 9), { end: at(10, 10) }), event('B', at(10, 9), { end: at(10, 10, 0, 1) })], {}, ['B']],
    ['a timed event without an end goes once it has started', [event('A', at(10, 10)), event('B', at(10, 10, 0, 1))], {}, ['B']],
    ['an all-day event of today stays all day; one that ended yesterday goes', [event('Today', at(10), { allDay: true, end: at(10, 23, 59) }), event('Yesterday', at(9), { allDay: true, end: at(9, 23, 59) })], {}, ['Today']],
    ['events have no lower bound but their end', [event('Long', at(1, 9), { end: at(11, 9) })], {}, ['Long']],
    ['reminders off drops every task, even named lists', [task('T', at(11)), event('E', at(11))], { includeReminders: false, reminderLists: ['Errands'] }, ['E']],
    ['a list selection admits only its lists, byte for byte', [task('T', at(11)), task('U', at(11), { source: 'errands' })], { reminderLists: ['Errands'] }, ['T']],
    ['a calendar selection in another case drops that calendar', [event('E', at(11)), task('T', at(11))], { calendars: ['work'] }, ['T']],
    ['keywords are trimmed and lower-cased, match inside words, never filter tasks', [event('Final EXAMS', at(11)), event('Lunch', at(11, 12)), task('Pay', at(11))], { keywords: ['  Exam ', '   '] }, ['Final EXAMS', 'Pay']],
    ['an all-blank keyword list filters nothing', [event('Lunch', at(11))], { keywords: [' '] }, ['Lunch']],
  ])('%s', (_name, items, patch, expected) => {
    expect(titles(filterRadarItems(items, config(patch), now))).toEqual(expected);
  });

  it('sorts by date, then title by code units, then events before reminders, stably', () => {
    const items = [
      task('same', at(11)),
      event('same', at(11)),
      event('b', at(11)),
      event('B', at(11)),
      event('Be', at(11)),
      event('first', at(11, 9)),
      event('dup', at(12), { id: 'one' }),
      event('dup', at(12), { id: 'two' }),
    ];
    const out = filterRadarItems(items, config(), now);
    expect(out.map((i) => `${i.title}/${i.kind[0]}`)).toEqual(['B/e', 'Be/e', 'b/e', 'same/e', 'same/r', 'first/e', 'dup/e', 'dup/e']);
    expect(out.slice(-2).map((i) => i.id)).toEqual(['one', 'two']);
  });

  it('counts the window in local days across the clock change', () => {
    // Summer time starts on 29 March: the window end is still a local midnight.
    const late = new Date(2026, 2, 27, 20);
    const items = [task('In', new Date(2026, 2, 30).getTime()), task('Out', new Date(2026, 2, 30, 0, 0, 0, 1).getTime())];
    expect(titles(filterRadarItems(items, config({ daysAhead: 3 }), late))).toEqual(['In']);
  });
});

describe('radarUrgency and radarWhenLabel', () => {
  it.each<[string, RadarItem, number, string]>([
    ['overdue task', task('T', at(8)), -2, '2d overdue'],
    ['running event that began yesterday', event('E', at(9, 20), { end: at(10, 11) }), 0, 'Now'],
    ['running all-day item since yesterday', event('E', at(9), { allDay: true, end: at(10, 23, 59) }), 0, 'Today'],
    ['ended event of yesterday', event('E', at(9, 20), { end: at(10, 9) }), -1, '1d overdue'],
    ['all-day item today', task('T', at(10)), 0, 'Today'],
    ['timed item this morning', event('E', at(10, 9, 5)), 0, 'Today 9:05 AM'],
    ['timed item at noon', event('E', at(10, 12, 0)), 0, 'Today 12:00 PM'],
    ['timed item at midnight', event('E', at(10, 0, 30)), 0, 'Today 12:30 AM'],
    ['timed item in the evening', event('E', at(10, 21, 45)), 0, 'Today 9:45 PM'],
    ['tomorrow', event('E', at(11, 8)), 1, 'Tomorrow'],
    ['in three days', task('T', at(13)), 3, '3 days'],
  ])('%s', (_name, item, urgency, label) => {
    expect(radarUrgency(item, now)).toBe(urgency);
    expect(radarWhenLabel(item, now)).toBe(label);
  });
});

describe('the client-ID pattern', () => {
  it.each([
    ['a desktop client id', '1234-abc.apps.googleusercontent.com', true],
    ['with spaces around it', '  1234-abc.apps.googleusercontent.com \n', true],
    ['underscores and dots', 'a_b.c-9.apps.googleusercontent.com', true],
    ['the suffix alone', '.apps.googleusercontent.com', false],
    ['another domain', '1234-abc.apps.example.com', false],
    ['a character outside the set', '1234 abc.apps.googleusercontent.com', false],
    ['text after the suffix', '1234-abc.apps.googleusercontent.com.evil', false],
    ['the suffix with another dot pattern', '1234-abcXappsXgoogleusercontentXcom', false],
    ['empty', '', false],
  ])('%s', (_name, text, ok) => {
    expect(isClientId(text)).toBe(ok);
  });
});
