import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FloorTable, StaffLogin } from "../../api/types";
import { getState, resetStore, setState } from "../../store/core";
import { installFakeCore, orderDetails, refuse, uninstallFakeCore } from "../order/fakeCore";
import {
  MERGE_SOURCE_FIRST_TEXT,
  openTable,
  pickTransfer,
  selectZone,
  startTakeaway,
  toggleMerge,
  toggleTransfer,
  TRANSFER_SOURCE_FIRST_TEXT,
} from "./floorActions";

const waiter: StaffLogin = { id: 6, name: "Can", role: "WAITER", default_pins: false };

function table(id: number, status: FloorTable["status"]): FloorTable {
  return {
    id,
    zone_id: 1,
    name: String(id),
    capacity: 4,
    status,
    pos_x: 0,
    pos_y: 0,
    open_order_id: status === "EMPTY" ? null : 100 + id,
    open_total_kurus: null,
    open_paid_kurus: null,
    open_remaining_kurus: null,
    opened_at: null,
    open_duration_secs: null,
  };
}

beforeEach(() => {
  resetStore(0);
  setState({ staff: waiter, pinLocked: false, screen: "floor", ready: true });
});
afterEach(() => uninstallFakeCore());

describe("a tap on a table", () => {
  it("opens the table's order with the member's id", async () => {
    const core = installFakeCore({ open_or_get_order: () => orderDetails(40) });
    await openTable(table(2, "EMPTY"));
    expect(core.calls[0]).toEqual(["open_or_get_order", { table_id: 2, staff_id: 6 }]);
    expect(getState()).toMatchObject({ screen: "order", tableId: 2 });
    expect(getState().order?.order.id).toBe(40);
  });

  it.each([
    ["merge", toggleMerge, MERGE_SOURCE_FIRST_TEXT],
    ["move", toggleTransfer, TRANSFER_SOURCE_FIRST_TEXT],
  ] as const)(
    "in %s mode wants an occupied source first and sends nothing",
    async (_mode, toggle, text) => {
      const core = installFakeCore({});
      toggle();
      await openTable(table(2, "EMPTY"));
      expect(getState().error).toBe(text);
      await openTable(table(3, "OCCUPIED"));
      expect(getState().error).toBeNull();
      expect(core.calls).toEqual([]);
    },
  );
});

describe("merge mode", () => {
  it("keeps the mode and the source after the core refuses the target", async () => {
    const core = installFakeCore({ merge_tables: () => refuse("hedef masa boş") });
    toggleMerge();
    await openTable(table(3, "OCCUPIED"));
    await openTable(table(2, "EMPTY"));
    expect(core.calls[0]).toEqual([
      "merge_tables",
      { source_table_id: 3, target_table_id: 2, staff_id: 6 },
    ]);
    expect(getState()).toMatchObject({
      mergeOpen: true,
      mergeSourceId: 3,
      error: "hedef masa boş",
      screen: "floor",
    });
  });

  it("opens the target's order once the tables are merged, even after the floor reloads", async () => {
    installFakeCore({ merge_tables: () => orderDetails(55, [], { table_id: 5 }) });
    toggleMerge();
    await openTable(table(3, "OCCUPIED"));
    await openTable(table(5, "OCCUPIED"));
    expect(getState()).toMatchObject({
      screen: "order",
      tableId: 5,
      mergeOpen: false,
      mergeSourceId: null,
    });
    expect(getState().order?.order.id).toBe(55);
  });
});

describe("move mode", () => {
  it("from the floor ends the mode and stays on the floor", async () => {
    const core = installFakeCore({ transfer_table: () => orderDetails(41) });
    toggleTransfer();
    await openTable(table(3, "OCCUPIED"));
    await openTable(table(8, "EMPTY"));
    expect(core.calls[0]).toEqual([
      "transfer_table",
      { from_table_id: 3, to_table_id: 8, staff_id: 6 },
    ]);
    expect(getState()).toMatchObject({
      screen: "floor",
      transferOpen: false,
      transferSourceId: null,
      order: null,
    });
    expect(core.names()).toContain("get_zones_with_tables");
  });

  it("from the order screen moves the order's own table and follows it", async () => {
    const core = installFakeCore({ transfer_table: () => orderDetails(41, [], { table_id: 9 }) });
    setState({ screen: "order", order: orderDetails(41), tableId: 4, transferOpen: true });
    await pickTransfer(9);
    expect(core.calls[0]).toEqual([
      "transfer_table",
      { from_table_id: 4, to_table_id: 9, staff_id: 6 },
    ]);
    expect(getState()).toMatchObject({ screen: "order", tableId: 9, transferOpen: false });
  });

  it("does nothing from a takeaway, which has no table", async () => {
    const core = installFakeCore({});
    setState({ screen: "order", order: orderDetails(41), tableId: null, transferOpen: true });
    await pickTransfer(9);
    expect(core.calls).toEqual([]);
  });

  it("forgets the source but keeps the mode when another zone is chosen", async () => {
    installFakeCore({});
    toggleTransfer();
    await openTable(table(3, "OCCUPIED"));
    selectZone(2);
    expect(getState()).toMatchObject({
      transferOpen: true,
      transferSourceId: null,
      zoneId: 2,
      takeawayTab: false,
    });
  });
});

describe("takeaway", () => {
  it("opens the new order without a table and keeps it through the reload", async () => {
    const core = installFakeCore({
      create_takeaway_order: () => orderDetails(60, [], { order_type: "TAKEAWAY", table_id: null }),
    });
    await startTakeaway();
    expect(core.calls[0]).toEqual(["create_takeaway_order", { customer_label: null, staff_id: 6 }]);
    expect(getState()).toMatchObject({ screen: "order", tableId: null });
    expect(getState().order?.order.id).toBe(60);
  });
});
