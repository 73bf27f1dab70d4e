// Whether the window is phone-narrow (below 768 px, where the navigation moves to the bottom):
// the width at which the frame folds its banner and strips to one line each. Follows the window
// as it is resized or turned; without a window (tests, server rendering) the answer is false.

import { useSyncExternalStore } from "react";

export const NARROW_QUERY = "(max-width: 767px)";

function narrowQuery(): MediaQueryList | null {
  return typeof window === "undefined" || typeof window.matchMedia !== "function"
    ? null
    : window.matchMedia(NARROW_QUERY);
}

function subscribe(changed: () => void): () => void {
  const query = narrowQuery();
  if (query === null) return () => undefined;
  query.addEventListener("change", changed);
  return () => query.removeEventListener("change", changed);
}

export function useNarrowScreen(): boolean {
  return useSyncExternalStore(
    subscribe,
    () => narrowQuery()?.matches ?? false,
    () => false,
  );
}
