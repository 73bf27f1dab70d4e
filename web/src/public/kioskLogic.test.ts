import { describe, expect, it } from "vitest";
import { IdleReset, idleDelay, readKioskResult } from "./kioskLogic";

function timers() {
  const started: Array<{ ms: number; run: () => void; cleared: boolean }> = [];
  return {
    started,
    set: (run: () => void, ms: number) => {
      const timer = { ms, run, cleared: false };
      started.push(timer);
      return timer;
    },
    clear: (timer: unknown) => {
      (timer as { cleared: boolean }).cleared = true;
    },
  };
}

describe("the kiosk's pause", () => {
  it("waits 90 s on the menu and 20 s on the call number", () => {
    expect(idleDelay(false)).toBe(90_000);
    expect(idleDelay(true)).toBe(20_000);
  });

  it("keeps one timer: a touch replaces the running one", () => {
    const t = timers();
    let fired = 0;
    const idle = new IdleReset(() => (fired += 1), t.set, t.clear);
    idle.restart(false);
    idle.restart(true);
    expect(t.started.map((s) => [s.ms, s.cleared])).toEqual([
      [90_000, true],
      [20_000, false],
    ]);
    t.started[1].run();
    expect(fired).toBe(1);
    idle.stop();
    expect(t.started[1].cleared).toBe(false);
  });

  it("reads the call number and the amount as numbers", () => {
    expect(readKioskResult({ call_no: 4, total_kurus: "17000", order_id: 9 })).toEqual({
      callNo: 4,
      totalKurus: 17000,
    });
  });
});
