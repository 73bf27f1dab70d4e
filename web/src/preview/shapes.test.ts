import { describe, expect, it } from "vitest";
import exported from "../api/generated/export.json";
import { createPreviewBackend } from "./backend";

type Field = { key: string; type: string };
const records = exported.records as Record<string, Field[]>;
const replies = new Map(exported.commands.map((c) => [c.name, c.reply]));

// The keys each record of `value` lacks or has beyond its type, found through nested records and
// lists, as "path: key" texts; empty when the answer has the core's shape.
function shapeFaults(value: unknown, type: string, path = "reply"): string[] {
  const bare = type.replace(/\?$/, "");
  if (value === null && type.endsWith("?")) return [];
  if (bare.endsWith("[]")) {
    if (!Array.isArray(value)) return [`${path}: not a list`];
    return value.flatMap((item, i) => shapeFaults(item, bare.slice(0, -2), `${path}[${i}]`));
  }
  const fields = records[bare];
  if (!fields) return [];
  if (typeof value !== "object" || value === null) return [`${path}: not a record`];
  const keys = Object.keys(value);
  const faults = [
    ...fields.filter((f) => !keys.includes(f.key)).map((f) => `${path}: missing ${f.key}`),
    ...keys.filter((k) => !fields.some((f) => f.key === k)).map((k) => `${path}: extra ${k}`),
  ];
  return faults.concat(
    fields.flatMap((f) =>
      shapeFaults((value as Record<string, unknown>)[f.key], f.type, `${path}.${f.key}`),
    ),
  );
}

// One café, walked through the commands whose answers are checked, on a fixed clock.
function walk() {
  const call = createPreviewBackend({ nowSeconds: () => 1_773_144_000 });
  const answers: Array<[string, unknown]> = [];
  const run = (command: string, args: Record<string, unknown>) => {
    const answer = call(command, args);
    answers.push([command, answer]);
    return answer as any;
  };
  run("open_cash_session", { opening_float_kurus: 10000, staff_id: 1 });
  const id = run("open_or_get_order", { table_id: 1, staff_id: 1 }).order.id;
  run("add_order_item", { order_id: id, product_id: 1, quantity: 1 });
  const paid = run("add_payment", {
    order_id: id,
    amount_kurus: 11000,
    method: "CARD",
    staff_id: 1,
  });
  run("refund_payment", {
    payment_id: paid.payment.id,
    amount_kurus: 100,
    reason: "r",
    staff_id: 1,
  });
  const open = run("open_or_get_order", { table_id: 2, staff_id: 1 }).order.id;
  run("add_order_item", { order_id: open, product_id: 2, quantity: 1 });
  const part = run("add_payment", {
    order_id: open,
    amount_kurus: 100,
    method: "CASH",
    staff_id: 1,
  });
  run("correct_payment", { payment_id: part.payment.id, method: "CARD", reason: "r", staff_id: 1 });
  run("get_period_report", { start_date: "2026-03-10", end_date: "2026-03-10", staff_id: 1 });
  run("get_daily_summary", { staff_id: 1 });
  run("set_product_stock", { product_id: 12, track_stock: true, stock_qty: 1 });
  run("receive_product_stock", { product_id: 12, qty: 2 });
  run("reverse_stock_move", { move_id: 1 });
  run("get_stock_moves", { limit: 5 });
  run("upsert_ingredient", { name: "Kahve", unit: "g", stock_qty: 10 });
  run("receive_ingredient", { ingredient_id: 1, qty: 5 });
  run("reverse_ingredient_move", { move_id: 1 });
  run("get_ingredient_moves", { limit: 5 });
  run("set_recipe", { product_id: 3, lines: [[2, 7]] });
  run("get_recipe", { product_id: 3 });
  run("set_min_stock", { kind: "PRODUCT", id: 12, min_qty: 1 });
  run("get_stock_levels", {});
  run("upsert_modifier", { group_id: 1, name: "Orta", price_delta_kurus: 0, is_active: true });
  run("upsert_modifier_group", { name: "Sos", category_ids: [3] });
  run("get_modifier_groups", {});
  run("get_ingredients", {});
  return answers;
}

describe("the preview's answers have the core's shapes", () => {
  it.each(walk())("%s", (command, answer) => {
    const reply = replies.get(command);
    expect(reply).toBeDefined();
    // Every checked reply is a record (or a list of them) of the export, or the set_min_stock null.
    const base = (reply as string).replace(/\?$/, "").replace(/\[\]$/, "");
    expect(base in records || (reply === "json" && answer === null)).toBe(true);
    expect(shapeFaults(answer, reply as string)).toEqual([]);
  });
});

describe("the shape check", () => {
  it.each([
    [{ hour: 1, order_count: 2 }, "PeriodHour", ["reply: missing total_kurus"]],
    [{ hour: 1, order_count: 2, total_kurus: 3, x: 0 }, "PeriodHour", ["reply: extra x"]],
    [[{ rate: 1, gross_kurus: 0, vat_kurus: 0 }], "VatLine[]", ["reply[0]: missing net_kurus"]],
    [null, "PeriodHour", ["reply: not a record"]],
  ])("finds what %j lacks as %s", (value, type, faults) => {
    expect(shapeFaults(value, type)).toEqual(faults);
  });
});
