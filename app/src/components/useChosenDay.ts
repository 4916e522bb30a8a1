// A day field that shows today until the user chooses another day. A page stays open overnight
// (the window lives in the tray), so while it shows today it moves on when the date turns.
import { useCallback, useRef, useState } from 'react';

export function useChosenDay(today: string): [string, (day: string) => void] {
  const [chosen, setChosen] = useState<string | null>(null);
  const todayRef = useRef(today);
  todayRef.current = today;
  // Choosing today again means following the date once more.
  const choose = useCallback((day: string) => setChosen(day === todayRef.current ? null : day), []);
  return [chosen ?? today, choose];
}
