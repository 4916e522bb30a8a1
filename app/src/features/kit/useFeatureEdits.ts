// Edits of one feature record, kept apart from the stored value until a save succeeds.
import { useState } from 'react';

export const couldNotSave = 'Could not save. Check the message at the top of the window and try again.';

export interface FeatureEdits<T> {
  draft: T;
  dirty: boolean;
  error: string;
  set: (fields: Partial<T>) => void;
  submit: () => Promise<void>;
}

export function useFeatureEdits<T extends object>(
  stored: T,
  save: (value: T) => Promise<boolean>,
  validate: (draft: T) => string | null,
): FeatureEdits<T> {
  const [edits, setEdits] = useState<Partial<T>>({});
  const [error, setError] = useState('');
  // Laid over the latest stored value, so a field nobody touched follows what is saved elsewhere.
  const draft = { ...stored, ...edits };
  const dirty = (Object.keys(edits) as (keyof T)[]).some((k) => !Object.is(edits[k], stored[k]));
  return {
    draft,
    dirty,
    error,
    set: (fields) => {
      setEdits((e) => ({ ...e, ...fields }));
      setError('');
    },
    submit: async () => {
      const problem = validate(draft);
      if (problem) {
        setError(problem);
        return;
      }
      if (await save(draft)) setEdits({});
      else setError(couldNotSave);
    },
  };
}
