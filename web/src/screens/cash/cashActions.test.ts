import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installPreviewBackend, type CommandArgs } from "../../api/transport";
import { getState, resetStore, setState } from "../../store/core";
import { closeCash, openCash } from "./cashActions";

const closedStatus = { session: null, expected_cash_kurus: null };
let calls: [string, CommandArgs][] = [];
let handler: (command: string, args: CommandArgs) => unknown;

beforeEach(() => {
  resetStore(0);
  calls = [];
  installPreviewBackend((command, args) => {
    calls.push([command, args]);
    return handler(command, args);
  });
  setState({
    staff: { id: 2, name: "Can", role: "CASHIER", default_pins: false },
    pinLocked: false,
  });
});

afterEach(() => installPreviewBackend(null));

describe("cash session actions", () => {
  it("closing hands back the difference and reads the closed status again", async () => {
    handler = (command) => {
      if (command === "close_cash_session") return { status: "CLOSED", difference_kurus: -5_000 };
      if (command === "get_cash_status") return closedStatus;
      throw new Error("beklenmeyen komut");
    };
    setState({ cash: { session: { status: "OPEN" }, expected_cash_kurus: 10_000 } as never });
    expect(await closeCash(5_000)).toBe(-5_000);
    expect(calls.map(([c]) => c)).toEqual(["close_cash_session", "get_cash_status"]);
    expect(calls[0][1]).toEqual({ counted_cash_kurus: 5_000, staff_id: 2 });
    expect(getState().cash).toEqual(closedStatus);
  });

  it("a refused close yields null with the core's text in the toast", async () => {
    handler = () => {
      throw new Error("açık kasa yok");
    };
    expect(await closeCash(0)).toBeNull();
    expect(getState().error).toBe("açık kasa yok");
    expect(calls).toHaveLength(1);
  });

  it("opening stores the answer as the cash status", async () => {
    const opened = { session: { status: "OPEN", opening_float_kurus: 0 }, expected_cash_kurus: 0 };
    handler = () => opened;
    expect(await openCash(0)).toBe(true);
    expect(calls[0]).toEqual(["open_cash_session", { opening_float_kurus: 0, staff_id: 2 }]);
    expect(getState().cash).toEqual(opened);
  });
});
