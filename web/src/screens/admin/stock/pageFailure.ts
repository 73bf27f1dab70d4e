// What a page of the back room shows for a failure of a command it calls itself: the failure's
// text, or the page's own text when it has none. The login text is never shown; it locks the
// application as every store action does.

import { failureText, LOGIN_REQUIRED_TEXT, lockAfterLoginText } from "../../../store/core";

export function pageFailure(failure: unknown, fallback: string): string | null {
  const text = failureText(failure, fallback);
  if (text === LOGIN_REQUIRED_TEXT) {
    lockAfterLoginText();
    return null;
  }
  return text;
}

// Puts a failure's text (or the page's own) on the page's line; the login text locks instead.
export function showPageFailure(
  setLine: (text: string) => void,
  failure: unknown,
  fallback: string,
): void {
  const text = pageFailure(failure, fallback);
  if (text !== null) setLine(text);
}
