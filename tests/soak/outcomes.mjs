// How the load run judges one answer: 200 is done; a refusal is accepted only when it is a
// business rule of the route that was called, answered with 400 and the program's own text; any
// other answer is a failure.

// A table with three open guest requests waits until one is answered.
export const TOO_MANY_REQUESTS = 'önceki isteklerin henüz onaylanmadı, lütfen bekle';

// The refusals that are business rules of the requests the load run sends, by route.
export const ACCEPTED_REFUSALS = {
  guest_request: [TOO_MANY_REQUESTS],
};

// answer: { status, body (parsed JSON or undefined), text }. Answers { outcome: 'ok' | 'refused'
// | 'failed', text }.
export function judge(route, answer) {
  if (answer.status === 200) return { outcome: 'ok', text: '' };
  const text =
    typeof answer.body?.error === 'string' ? answer.body.error : String(answer.text).slice(0, 120);
  const accepted = answer.status === 400 && (ACCEPTED_REFUSALS[route] ?? []).includes(text);
  return { outcome: accepted ? 'refused' : 'failed', text };
}
