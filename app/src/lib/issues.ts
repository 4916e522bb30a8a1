// Which data issues stop writing: every one but the failures the runtime reports about itself.
import type { DataIssue, Snapshot } from './types';

export const isRuntimeIssue = (issue: DataIssue): boolean => issue.file.startsWith('runtime:');

/** True while the snapshot lists a problem with the files, which the back end refuses to write over. */
export const writesPaused = (snapshot: Snapshot | null | undefined): boolean =>
  !!snapshot && snapshot.issues.some((issue) => !isRuntimeIssue(issue));
