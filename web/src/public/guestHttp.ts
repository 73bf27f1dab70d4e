// The public pages' own requests: plain HTTP to their endpoints, without the staff transport and
// without a session. An answer outside 2xx fails with the body's `error` text.

export type Fetcher = (input: string, init?: RequestInit) => Promise<Response>;

export class GuestRequestError extends Error {
  // The text the server gave, or null when the answer carried none.
  readonly serverText: string | null;
  constructor(message: string, serverText: string | null) {
    super(message);
    this.serverText = serverText;
  }
}

function errorText(body: unknown): string | null {
  if (typeof body !== "object" || body === null) return null;
  const text = (body as { error?: unknown }).error;
  return typeof text === "string" && text !== "" ? text : null;
}

async function readAnswer(response: Response, fallback: string): Promise<unknown> {
  // A body that is not JSON fails with the parser's own message.
  const body: unknown = await response.json();
  if (response.status < 200 || response.status >= 300) {
    const text = errorText(body);
    throw new GuestRequestError(text ?? fallback, text);
  }
  return body;
}

export async function getGuestJson(
  address: string,
  fallback: string,
  fetcher: Fetcher = fetch,
  signal?: AbortSignal,
): Promise<unknown> {
  const response = await fetcher(address, { credentials: "omit", cache: "no-store", signal });
  return readAnswer(response, fallback);
}

export async function postGuestJson(
  address: string,
  body: unknown,
  fetcher: Fetcher = fetch,
): Promise<unknown> {
  const response = await fetcher(address, {
    method: "POST",
    credentials: "omit",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return readAnswer(response, "");
}

// The text a failed guest request shows: the server's; the parser's own message for a body that
// is not JSON; else (no answer at all, an answer without a text) the page's own fallback.
export function failureText(failure: unknown, fallback: string): string {
  if (failure instanceof GuestRequestError) return failure.serverText ?? fallback;
  if (failure instanceof SyntaxError && failure.message !== "") return failure.message;
  return fallback;
}

// A path segment as it goes into an address.
export function segment(value: string): string {
  return encodeURIComponent(value);
}
