import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installPreviewBackend, type CommandArgs } from "../../../api/transport";
import { getState, resetStore, setState } from "../../../store/core";
import { loadStockLevels } from "./stockActions";

let calls: [string, CommandArgs][] = [];
let levels: unknown[] = [];

const row = (id: number, low: boolean) => ({
  kind: "INGREDIENT",
  id,
  name: `Kalem ${id}`,
  unit: "g",
  stock_qty: 1,
  min_qty: low ? 5 : 0,
  low,
});

beforeEach(() => {
  resetStore(0);
  calls = [];
  installPreviewBackend((command, args) => {
    calls.push([command, args]);
    if (command === "get_stock_levels") return levels;
    throw new Error("beklenmeyen komut");
  });
  setState({
    staff: { id: 4, name: "Can", role: "CASHIER", default_pins: false },
    pinLocked: false,
    lowStockCount: 3,
  });
});

afterEach(() => installPreviewBackend(null));

describe("the stock level load", () => {
  it.each([
    [[row(1, true), row(2, false), row(3, true)], 2],
    [[row(1, false)], 0],
    [[], 0],
  ])("sets the badge's count from the rows that are low", async (rows, count) => {
    levels = rows;
    expect(await loadStockLevels(4)).toEqual(rows);
    expect(getState().lowStockCount).toBe(count);
    expect(calls).toEqual([["get_stock_levels", { staff_id: 4 }]]);
  });

  it("a failed load keeps the count and passes the failure on", async () => {
    installPreviewBackend(() => {
      throw new Error("yönetim için yetkin yok");
    });
    await expect(loadStockLevels(4)).rejects.toThrow("yönetim için yetkin yok");
    expect(getState().lowStockCount).toBe(3);
  });
});
