// A press that acts on the first click of a double click only: the second must not be taken by a
// control that appeared under the pointer (stop where start was), nor repeat what the first did.
import type { MouseEvent } from 'react';

export const firstClick =
  (act: () => void) =>
  (e: MouseEvent): void => {
    if (e.detail <= 1) act();
  };
