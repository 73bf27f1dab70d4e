// The polling of the customer display and the ready board. Polls are not chained: a slow answer
// does not hold the next poll back. Each request gives up after 3 s, so a stalled program never
// gathers a pile of open requests, and an outcome is applied only when it belongs to a poll
// started after the one whose outcome was applied last, so a late answer never brings back an
// older state.

import type { Fetcher } from "./guestHttp";

export const POLL_TIMEOUT_MS = 3000;

export type PollOutcome<T> = { ok: true; value: T } | { ok: false };

export interface PollerOptions<T> {
  address: string;
  intervalMs: number;
  apply: (outcome: PollOutcome<T>) => void;
  fetcher?: Fetcher;
  timeoutMs?: number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

// Sequence bookkeeping: which poll may still change the page.
export class LatestOnly {
  private started = 0;
  private applied = 0;

  start(): number {
    this.started += 1;
    return this.started;
  }

  // True when the outcome of poll `seq` is to be applied; it then becomes the newest applied.
  accept(seq: number): boolean {
    if (seq <= this.applied) return false;
    this.applied = seq;
    return true;
  }
}

async function fetchOnce<T>(
  address: string,
  fetcher: Fetcher,
  timeoutMs: number,
  setTimer: (run: () => void, ms: number) => unknown,
  clearTimer: (timer: unknown) => void,
): Promise<PollOutcome<T>> {
  const abort = new AbortController();
  const timer = setTimer(() => abort.abort(), timeoutMs);
  try {
    const response = await fetcher(address, {
      credentials: "omit",
      cache: "no-store",
      signal: abort.signal,
    });
    if (response.status < 200 || response.status >= 300) return { ok: false };
    return { ok: true, value: (await response.json()) as T };
  } catch {
    return { ok: false };
  } finally {
    clearTimer(timer);
  }
}

// Starts polling at once and then every interval; the returned function stops it.
export function startPoller<T>(options: PollerOptions<T>): () => void {
  const fetcher = options.fetcher ?? ((input, init) => fetch(input, init));
  const setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
  const clearTimer =
    options.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  const timeoutMs = options.timeoutMs ?? POLL_TIMEOUT_MS;
  const order = new LatestOnly();
  let stopped = false;
  let next: unknown = null;

  const poll = () => {
    if (stopped) return;
    const seq = order.start();
    void fetchOnce<T>(options.address, fetcher, timeoutMs, setTimer, clearTimer).then((outcome) => {
      if (!stopped && order.accept(seq)) options.apply(outcome);
    });
    next = setTimer(poll, options.intervalMs);
  };
  poll();
  return () => {
    stopped = true;
    if (next !== null) clearTimer(next);
  };
}
