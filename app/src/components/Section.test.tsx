import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { confirmNoPhoneStart } from './confirmNoPhoneStart';
import { CollapsibleSection, Section } from './Section';

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

describe('Section', () => {
  it('shows index, title and aside above its content', () => {
    const { container } = render(
      <Section title="Habits" index="02" aside={<span>2 / 4 DONE</span>}>
        body
      </Section>,
    );
    expect(container.querySelector('h2')!.textContent).toBe('02Habits');
    expect(container.textContent).toContain('2 / 4 DONE');
  });
});

describe('CollapsibleSection', () => {
  it.each([
    ['stored open', '1', true],
    ['stored closed', '0', false],
    ['never stored', null, false],
  ])('%s', async (_name, stored, open) => {
    if (stored !== null) window.localStorage.setItem('tolvik.section-open.Features', stored);
    const { container } = render(<CollapsibleSection title="Features">body</CollapsibleSection>);
    await act(async () => {});
    expect(container.querySelector('details')!.open).toBe(open);
  });

  it('remembers each toggle', async () => {
    const { container } = render(<CollapsibleSection title="Features">body</CollapsibleSection>);
    const details = container.querySelector('details')!;
    await act(async () => {
      details.open = true;
      fireEvent(details, new Event('toggle'));
    });
    expect(window.localStorage.getItem('tolvik.section-open.Features')).toBe('1');
  });

  // A heading inside the control that toggles would be flattened into the control's name.
  it('keeps its title a heading that holds the toggle', async () => {
    const { container } = render(
      <CollapsibleSection title="Features" index="04">
        body
      </CollapsibleSection>,
    );
    await act(async () => {});
    const heading = screen.getByRole('heading', { level: 2, name: '04 Features' });
    expect(heading.closest('summary, button, [role="button"]')).toBeNull();
    const toggle = within(heading).getByRole('button', { expanded: false });
    await act(async () => void fireEvent.click(toggle));
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    expect(container.querySelector('details')!.open).toBe(true);
    expect(window.localStorage.getItem('tolvik.section-open.Features')).toBe('1');
  });

  it('ignores storage that fails', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const { container } = render(<CollapsibleSection title="Features">body</CollapsibleSection>);
    await act(async () => {});
    expect(container.querySelector('details')!.open).toBe(false);
  });
});

describe('confirmNoPhoneStart', () => {
  it.each([
    ['in the no-phone hour', { asleep: false, leftMinutes: 30 }, true, true],
    ['at exactly the limit', { asleep: false, leftMinutes: 60 }, true, true],
    ['before the no-phone hour', { asleep: false, leftMinutes: 61 }, true, false],
    ['past bedtime', { asleep: false, leftMinutes: -5 }, true, false],
    ['while asleep', { asleep: true, leftMinutes: 30 }, true, false],
    ['with sleep off', { asleep: false, leftMinutes: 30 }, false, false],
  ])('%s', async (_name, day, sleepOn, asks) => {
    const confirm = vi.fn(async () => false);
    const ok = await confirmNoPhoneStart(day, 60, confirm, sleepOn);
    expect(confirm).toHaveBeenCalledTimes(asks ? 1 : 0);
    expect(ok).toBe(!asks);
    if (asks) expect(confirm).toHaveBeenCalledWith('It is no-phone time. Start a focus session anyway?');
  });
});
