// The kiosk's pause rule: after a spell without a touch the page goes back to an empty menu for
// the next guest, sooner when a call number was already shown.

export const MENU_IDLE_MS = 90_000;
export const RESULT_IDLE_MS = 20_000;

export function idleDelay(resultShown: boolean): number {
  return resultShown ? RESULT_IDLE_MS : MENU_IDLE_MS;
}

export interface KioskResult {
  callNo: number;
  totalKurus: number;
}

export function readKioskResult(answer: unknown): KioskResult {
  const body = (typeof answer === "object" && answer !== null ? answer : {}) as {
    call_no?: unknown;
    total_kurus?: unknown;
  };
  return { callNo: Number(body.call_no), totalKurus: Number(body.total_kurus) };
}

type SetTimer = (run: () => void, ms: number) => unknown;
type ClearTimer = (timer: unknown) => void;

// One timer at a time: every restart replaces the running one.
export class IdleReset {
  private timer: unknown = null;
  constructor(
    private readonly onIdle: () => void,
    private readonly setTimer: SetTimer = (run, ms) => setTimeout(run, ms),
    private readonly clearTimer: ClearTimer = (t) =>
      clearTimeout(t as ReturnType<typeof setTimeout>),
  ) {}

  restart(resultShown: boolean): void {
    this.stop();
    this.timer = this.setTimer(() => {
      this.timer = null;
      this.onIdle();
    }, idleDelay(resultShown));
  }

  stop(): void {
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
  }
}
