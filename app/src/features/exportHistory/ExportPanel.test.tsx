import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSnapshot } from '../../client/DemoDataClient';
import { deferred, fakeHost } from '../../test/fakes';
import { ExportPanel } from './ExportPanel';
import { buildExportFiles } from './files';

afterEach(() => {
  cleanup();
  delete window.tolvikHost;
  vi.useRealTimers();
});

const now = new Date(2026, 2, 10, 10);
const snapshot = sampleSnapshot(now);
const buttons = () => screen.getAllByRole('button').map((b) => [b.textContent, (b as HTMLButtonElement).disabled]);

describe('the export panel in the desktop window', () => {
  it('asks the host for the format, shows Exporting… meanwhile and the folder afterwards', async () => {
    const answer = deferred<unknown>();
    const host = fakeHost(() => answer.promise);
    window.tolvikHost = host;
    render(<ExportPanel snapshot={snapshot} busy={false} />);
    fireEvent.click(screen.getByRole('button', { name: 'Export JSON' }));
    fireEvent.click(screen.getByRole('button', { name: 'Exporting…' }));
    expect(buttons()).toEqual([
      ['Export CSV', true],
      ['Exporting…', true],
    ]);
    await act(async () => answer.resolve('/home/u/Downloads/Tolvik export 2026-03-10 (2)'));
    expect(host.invoke).toHaveBeenCalledTimes(1);
    expect(host.invoke).toHaveBeenCalledWith('export_history', { format: 'json' });
    expect(screen.getByRole('status').textContent).toBe('Done. Exported to/home/u/Downloads/Tolvik export 2026-03-10 (2)');
    expect(screen.getByText('/home/u/Downloads/Tolvik export 2026-03-10 (2)').tagName).toBe('CODE');
    expect(buttons()).toEqual([
      ['Export CSV', false],
      ['Export JSON', false],
    ]);
  });

  it.each([
    {
      name: 'the host’s own message',
      failure: 'Some data files have problems. Resolve them in Tolvik before exporting.',
      text: 'Some data files have problems. Resolve them in Tolvik before exporting.',
    },
    { name: 'an error’s message', failure: new Error('Could not write /x: disk full'), text: 'Could not write /x: disk full' },
    { name: 'anything else', failure: { code: 5 }, text: 'The export failed. Nothing was changed.' },
  ])('shows $name as an alert and clears an earlier result', async ({ failure, text }) => {
    let calls = 0;
    window.tolvikHost = fakeHost(() => (calls++ === 0 ? '/d/Tolvik export 2026-03-10' : Promise.reject(failure)));
    render(<ExportPanel snapshot={snapshot} busy={false} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Export CSV' })));
    expect(screen.getByRole('status').textContent).toContain('Done.');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Export CSV' })));
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(screen.getByRole('status').textContent).toBe('');
  });

  it('keeps both buttons disabled while a change request is in flight', () => {
    window.tolvikHost = fakeHost();
    render(<ExportPanel snapshot={snapshot} busy />);
    expect(buttons().every(([, disabled]) => disabled)).toBe(true);
  });
});

describe('the export panel in a plain browser', () => {
  it('downloads the files built from the snapshot and releases each link after 10 seconds', async () => {
    vi.useFakeTimers({ now });
    const blobs: Blob[] = [];
    const names: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => `blob:${blobs.push(b as Blob)}`);
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(`${this.download} ${this.href}`);
    });
    render(<ExportPanel snapshot={snapshot} busy={false} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Export CSV' })));
    expect(screen.getByRole('status').textContent).toBe(
      'Done. Browser demo: downloaded focus-sessions.csv, focus-days.csv, habits.csv, sleep.csv.',
    );
    expect(names).toEqual(['focus-sessions.csv blob:1', 'focus-days.csv blob:2', 'habits.csv blob:3', 'sleep.csv blob:4']);
    const expected = buildExportFiles(snapshot, 'csv', now);
    expect(await Promise.all(blobs.map((b) => b.text()))).toEqual(expected.map((f) => f.text));
    expect(blobs.map((b) => b.type)).toEqual(expected.map(() => 'text/csv;charset=utf-8'));
    expect(document.querySelectorAll('a')).toHaveLength(0);
    vi.advanceTimersByTime(9999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke.mock.calls.map(([u]) => u)).toEqual(['blob:1', 'blob:2', 'blob:3', 'blob:4']);
  });

  it('downloads once for a double click and again for the next click', () => {
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:1');
    const clicks = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    render(<ExportPanel snapshot={snapshot} busy={false} />);
    const button = screen.getByRole('button', { name: 'Export JSON' });
    for (const detail of [1, 2, 1, 0]) act(() => void fireEvent.click(button, { detail }));
    expect(clicks).toHaveBeenCalledTimes(3);
  });
});
