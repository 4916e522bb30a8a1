import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { configProps, deferred, fakeHost } from '../../test/fakes';
import { FocusShortcutsPanel } from './FocusShortcutsPanel';

afterEach(() => {
  cleanup();
  delete window.tolvikHost;
});

function mount(onStart = 'Focus on', onEnd = '') {
  const s = sampleSnapshot(new Date(2026, 4, 12));
  s.preferences.features.focusShortcuts = { enabled: true, onStart, onEnd };
  const { props, save } = configProps('focusShortcuts', s);
  render(<FocusShortcutsPanel {...props} />);
  return save;
}
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const startField = () => screen.getByLabelText('Run when a focus session starts') as HTMLInputElement;

describe('testing a focus shortcut', () => {
  it.each([
    ['in a plain browser', undefined, 'Shortcuts only run in the Tolvik Mac app.'],
    ['on a host without Shortcuts', 'Shortcuts are only available on macOS.', 'Shortcuts are only available on macOS.'],
  ])('%s the failure shows as an alert', async (_n, hostError, text) => {
    if (hostError)
      window.tolvikHost = fakeHost(() => {
        throw hostError;
      });
    mount();
    await act(async () => void fireEvent.click(button('Test start Shortcut')));
    expect(screen.getByRole('alert').textContent).toBe(text);
  });

  it('runs the trimmed name, reads Running… meanwhile with both buttons locked, then says it ran', async () => {
    const answer = deferred<null>();
    const host = fakeHost(() => answer.promise);
    window.tolvikHost = host;
    mount('  <b>Deep</b> work ', 'Wind down');
    await act(async () => void fireEvent.click(button('Test start Shortcut')));
    expect(host.invoke).toHaveBeenCalledWith('run_focus_shortcut', { name: '<b>Deep</b> work' });
    expect(button('Test start Shortcut').textContent).toBe('Running…');
    expect(button('Test end Shortcut').disabled).toBe(true);
    await act(async () => answer.resolve(null));
    expect(screen.getByRole('status').textContent).toBe('Ran “<b>Deep</b> work”.');
    expect(button('Test end Shortcut').disabled).toBe(false);
  });

  it('cannot test an empty name', () => {
    mount('Focus on', '   ');
    expect(button('Test end Shortcut').disabled).toBe(true);
    expect(button('Test start Shortcut').disabled).toBe(false);
  });
});

describe('saving the shortcut names', () => {
  it('counts only a change beyond blanks, and saves both names trimmed', async () => {
    const save = mount();
    expect(startField().maxLength).toBe(120);
    expect(startField().placeholder).toBe('Shortcut name (optional)');
    fireEvent.change(startField(), { target: { value: ' Focus on  ' } });
    expect(button('Save').disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Run when a focus session ends'), { target: { value: ' Done ' } });
    await act(async () => void fireEvent.click(button('Save')));
    expect(save).toHaveBeenCalledWith({ enabled: true, onStart: 'Focus on', onEnd: 'Done' });
  });
});
