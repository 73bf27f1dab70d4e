// The command endpoint as the browser tests reach it: under the session cookie of a page or of a
// browser context, one command or one module action at a time.

/** Sends one command with the session's cookie; answers its result or throws its text. */
export async function command(session, cmd, args) {
  const answer = await session.request.post('/api/command', {
    data: { cmd, args },
    timeout: 10_000,
    failOnStatusCode: false,
  });
  const body = await answer.json().catch(() => ({}));
  if (!answer.ok()) throw new Error(`${cmd}: ${String(body?.error ?? answer.status())}`);
  return body;
}

/** A module action under the session (the server binds the member to it). */
export async function moduleAction(session, action, payload = {}) {
  try {
    return await command(session, 'module', { action, payload, staff_id: null, manager_pin: null });
  } catch (error) {
    throw new Error(`module ${action}: ${error.message.replace(/^module: /, '')}`);
  }
}
