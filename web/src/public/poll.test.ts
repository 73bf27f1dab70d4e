import { describe, expect, it } from "vitest";
import { LatestOnly, POLL_TIMEOUT_MS, startPoller, type PollOutcome } from "./poll";

// A hand-driven clock: timers fire only when the test moves time on.
function manualClock() {
  let now = 0;
  let nextId = 1;
  const timers = new Map<number, { at: number; run: () => void }>();
  return {
    setTimer: (run: () => void, ms: number) => {
      const id = nextId++;
      timers.set(id, { at: now + ms, run });
      return id;
    },
    clearTimer: (id: unknown) => {
      timers.delete(id as number);
    },
    advance(ms: number) {
      const until = now + ms;
      for (;;) {
        const due = [...timers.entries()]
          .filter(([, t]) => t.at <= until)
          .sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].run();
      }
      now = until;
    },
  };
}

// Requests that the test answers one by one, in any order.
function heldNetwork() {
  const pending: Array<{
    signal: AbortSignal;
    answer: (status: number, body: unknown) => void;
    fail: () => void;
  }> = [];
  const fetcher = (_: string, init?: RequestInit) =>
    new Promise<Response>((resolve, reject) => {
      const signal = init!.signal!;
      signal.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
      pending.push({
        signal,
        answer: (status, body) =>
          resolve(new Response(typeof body === "string" ? body : JSON.stringify(body), { status })),
        fail: () => reject(new TypeError("Failed to fetch")),
      });
    });
  return { pending, fetcher };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe("applying only newer outcomes", () => {
  it("drops an outcome of a poll older than the one applied last", () => {
    const order = new LatestOnly();
    const first = order.start();
    const second = order.start();
    expect(order.accept(second)).toBe(true);
    expect(order.accept(first)).toBe(false);
    const third = order.start();
    expect(order.accept(third)).toBe(true);
  });
});

describe("the device poller", () => {
  function run() {
    const clock = manualClock();
    const net = heldNetwork();
    const applied: PollOutcome<unknown>[] = [];
    const stop = startPoller<unknown>({
      address: "/api/ekran/k",
      intervalMs: 1000,
      apply: (outcome) => applied.push(outcome),
      fetcher: net.fetcher,
      setTimer: clock.setTimer,
      clearTimer: clock.clearTimer,
    });
    return { clock, net, applied, stop };
  }

  it("polls at once and on every interval without waiting for slow answers", () => {
    const { clock, net, stop } = run();
    expect(net.pending).toHaveLength(1);
    clock.advance(1000);
    clock.advance(1000);
    expect(net.pending).toHaveLength(3);
    stop();
    clock.advance(5000);
    expect(net.pending).toHaveLength(3);
  });

  it("never lets a late answer replace a newer one", async () => {
    const { clock, net, applied } = run();
    clock.advance(1000);
    net.pending[1].answer(200, { n: 2 });
    await settle();
    net.pending[0].answer(200, { n: 1 });
    await settle();
    expect(applied).toEqual([{ ok: true, value: { n: 2 } }]);
  });

  it("gives up on a request after 3 s and counts it as no answer", async () => {
    const { clock, net, applied } = run();
    clock.advance(POLL_TIMEOUT_MS - 1);
    expect(net.pending[0].signal.aborted).toBe(false);
    clock.advance(1);
    expect(net.pending[0].signal.aborted).toBe(true);
    await settle();
    expect(applied).toEqual([{ ok: false }]);
    // Those started after it are cut off in turn: at most three are ever open.
    expect(net.pending.filter((p) => !p.signal.aborted)).toHaveLength(3);
  });

  it.each([
    [
      "a refusal",
      (p: ReturnType<typeof heldNetwork>["pending"][number]) =>
        p.answer(400, { error: "ekran bulunamadı" }),
    ],
    [
      "a body that is not JSON",
      (p: ReturnType<typeof heldNetwork>["pending"][number]) => p.answer(200, "<html>"),
    ],
    ["a network failure", (p: ReturnType<typeof heldNetwork>["pending"][number]) => p.fail()],
  ])("counts %s as no answer", async (_, answer) => {
    const { net, applied } = run();
    answer(net.pending[0]);
    await settle();
    expect(applied).toEqual([{ ok: false }]);
  });

  it("applies nothing once stopped", async () => {
    const { net, applied, stop } = run();
    stop();
    net.pending[0].answer(200, {});
    await settle();
    expect(applied).toEqual([]);
  });
});
