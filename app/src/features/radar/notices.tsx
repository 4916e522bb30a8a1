// The radar's shared lines: the sign-in notice and the text shown before the first reply.
export const READING = 'Reading your calendar…';
export const NOTHING_DUE = 'Nothing due. Enjoy it.';

export function GoogleNotice() {
  return (
    <div className="notice notice-warning">
      <p>
        Deadline Radar reads Google Calendar and Google Tasks. Sign in with Google to see your upcoming events and tasks
        with a due date.
      </p>
    </div>
  );
}
