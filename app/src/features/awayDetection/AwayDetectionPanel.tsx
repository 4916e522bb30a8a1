// The away detection option: how many untouched minutes count as away.
import { useEffect, useState } from 'react';
import { readAwayStatus } from '../../lib/platform';
import { oneNumberOption } from '../kit/oneNumber';

/** False once the desktop host says that its desktop gives no idle time. */
function useIdleTime(): boolean {
  const [idleTime, setIdleTime] = useState(true);
  useEffect(() => {
    let live = true;
    readAwayStatus().then(
      (status) => {
        if (live && status?.idleTime === false) setIdleTime(false);
      },
      () => undefined,
    );
    return () => void (live = false);
  }, []);
  return idleTime;
}

function AwayHelp() {
  return (
    <>
      {useIdleTime()
        ? 'While a focus session runs, Tolvik checks every half minute how long the keyboard and mouse have been untouched. Once that reaches this many minutes you get one notification and a banner on the Focus view, where you can keep going or stop the timer. Nothing is checked when no focus session is running.'
        : 'This desktop gives no idle time, so Tolvik cannot tell how long the keyboard and mouse have been untouched: you are never found away here, and no notification or banner comes.'}
    </>
  );
}

export const AwayDetectionPanel = oneNumberOption<'awayDetection'>({
  field: 'idleMinutes',
  label: 'Away after (minutes)',
  min: 1,
  max: 60,
  problem: 'Enter a whole number of minutes from 1 to 60.',
  help: () => <AwayHelp />,
});
