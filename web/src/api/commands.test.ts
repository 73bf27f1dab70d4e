// The command API against the core's command-table export (generated/export.json, written by the
// build from `zelvorin --commands`): every method sends its command's keys exactly as the table
// declares them, in that order, and every command of the table has its method.

import { afterEach, describe, expect, it, vi } from "vitest";
import { api } from "./commands";
import exportedJson from "./generated/export.json";
import { installPreviewBackend } from "./transport";

interface ExportedCommand {
  name: string;
  args: Array<{ key: string; type: string; required: boolean }>;
}
interface ExportDoc {
  commands: ExportedCommand[];
}

const exported: ExportDoc = exportedJson;

interface SentCall {
  command: string;
  keys: string[];
}

// Each method called with every parameter given, so that no key is dropped as undefined. One
// entry per way a method reaches the core; `exportPeriod` reaches two commands.
type Case = { method: keyof typeof api; ipc: boolean; call: () => Promise<unknown> };
const cases: Case[] = [
  { method: "zones", ipc: true, call: () => api.zones() },
  { method: "menu", ipc: true, call: () => api.menu() },
  { method: "openOrder", ipc: true, call: () => api.openOrder(1, 2) },
  { method: "addItem", ipc: true, call: () => api.addItem(1, 2, 3, "n", [4]) },
  { method: "modifiers", ipc: true, call: () => api.modifiers(1) },
  { method: "setModifiers", ipc: true, call: () => api.setModifiers(1, [2]) },
  { method: "setQuantity", ipc: true, call: () => api.setQuantity(1, 2) },
  { method: "setNote", ipc: true, call: () => api.setNote(1, "n") },
  { method: "voidItem", ipc: true, call: () => api.voidItem(1, "r", 2, "1234") },
  { method: "verifyPin", ipc: true, call: () => api.verifyPin("1234") },
  { method: "staffList", ipc: true, call: () => api.staffList(1) },
  {
    method: "upsertStaff",
    ipc: true,
    call: () =>
      api.upsertStaff({
        id: 1,
        name: "a",
        role: "WAITER",
        pinCode: "1234",
        isActive: true,
        staffId: 2,
      }),
  },
  { method: "sendKitchen", ipc: true, call: () => api.sendKitchen(1) },
  { method: "openKitchenTickets", ipc: true, call: () => api.openKitchenTickets("BAR") },
  { method: "markTicketDone", ipc: true, call: () => api.markTicketDone(1) },
  { method: "cashStatus", ipc: true, call: () => api.cashStatus() },
  { method: "openCash", ipc: true, call: () => api.openCash(1, 2) },
  { method: "applyDiscount", ipc: true, call: () => api.applyDiscount(1, 2, "r", 3, "1234") },
  { method: "compItem", ipc: true, call: () => api.compItem(1, "r", 2, "1234") },
  { method: "closeCash", ipc: true, call: () => api.closeCash(1, 2) },
  { method: "requestBill", ipc: true, call: () => api.requestBill(1) },
  { method: "pay", ipc: true, call: () => api.pay(1, 2, "CASH", [3], 4) },
  { method: "cancelOrder", ipc: true, call: () => api.cancelOrder(1, 2) },
  { method: "transfer", ipc: true, call: () => api.transfer(1, 2, 3) },
  { method: "createTakeaway", ipc: true, call: () => api.createTakeaway("l", 1) },
  { method: "openTakeaways", ipc: true, call: () => api.openTakeaways() },
  { method: "mergeTables", ipc: true, call: () => api.mergeTables(1, 2, 3) },
  { method: "dailySummary", ipc: true, call: () => api.dailySummary("2026-01-01", 1) },
  { method: "auditLogs", ipc: true, call: () => api.auditLogs(10, 1) },
  { method: "catalog", ipc: true, call: () => api.catalog(1) },
  {
    method: "upsertProduct",
    ipc: true,
    call: () =>
      api.upsertProduct({
        id: 1,
        categoryId: 2,
        name: "p",
        priceKurus: 3,
        vatRate: 10,
        isActive: true,
        staffId: 4,
      }),
  },
  {
    method: "upsertCategory",
    ipc: true,
    call: () =>
      api.upsertCategory({
        id: 1,
        name: "c",
        colorHex: "#000000",
        printerTarget: "BAR",
        sortOrder: 2,
        staffId: 3,
      }),
  },
  { method: "addTable", ipc: true, call: () => api.addTable(1, "M1", 4, 2) },
  { method: "deleteTable", ipc: true, call: () => api.deleteTable(1, 2) },
  { method: "lanStatus", ipc: true, call: () => api.lanStatus() },
  { method: "printers", ipc: true, call: () => api.printers(1) },
  {
    method: "savePrinter",
    ipc: true,
    call: () =>
      api.savePrinter({ target: "BAR", host: "h", port: 9100, enabled: true, staffId: 1 }),
  },
  { method: "testPrinter", ipc: true, call: () => api.testPrinter("BAR", 1) },
  { method: "printTicket", ipc: true, call: () => api.printTicket(1) },
  { method: "printReceipt", ipc: true, call: () => api.printReceipt(1) },
  { method: "printJobs", ipc: true, call: () => api.printJobs(10) },
  { method: "backup", ipc: true, call: () => api.backup(1) },
  { method: "setBackupFolder", ipc: true, call: () => api.setBackupFolder("/f", 1) },
  { method: "backups", ipc: true, call: () => api.backups(1) },
  { method: "restoreBackup", ipc: true, call: () => api.restoreBackup("n", "s", 1) },
  {
    method: "correctPayment",
    ipc: true,
    call: () => api.correctPayment(1, "CARD", "r", 2, "1234"),
  },
  { method: "refundPayment", ipc: true, call: () => api.refundPayment(1, 2, "r", 3, "1234") },
  {
    method: "periodReport",
    ipc: true,
    call: () => api.periodReport("2026-01-01", "2026-01-31", 1),
  },
  {
    method: "exportPeriod",
    ipc: true,
    call: () => api.exportPeriod("2026-01-01", "2026-01-31", 1),
  },
  {
    method: "exportPeriod",
    ipc: false,
    call: () => api.exportPeriod("2026-01-01", "2026-01-31", 1),
  },
  { method: "stockLevels", ipc: true, call: () => api.stockLevels(1) },
  { method: "setMinStock", ipc: true, call: () => api.setMinStock("product", 1, 2, 3) },
  { method: "backupStatus", ipc: true, call: () => api.backupStatus(1) },
  { method: "setStock", ipc: true, call: () => api.setStock(1, true, 2, 3) },
  { method: "retryPrint", ipc: true, call: () => api.retryPrint(1) },
  { method: "ingredients", ipc: true, call: () => api.ingredients(1) },
  {
    method: "saveIngredient",
    ipc: true,
    call: () => api.saveIngredient({ id: 1, name: "n", unit: "g", stockQty: 2, staffId: 3 }),
  },
  { method: "recipe", ipc: true, call: () => api.recipe(1, 2) },
  { method: "saveRecipe", ipc: true, call: () => api.saveRecipe(1, [[2, 3]], 4) },
  { method: "order", ipc: true, call: () => api.order(1) },
  { method: "printZ", ipc: true, call: () => api.printZ("2026-01-01", 1) },
  { method: "receiveProduct", ipc: true, call: () => api.receiveProduct(1, 2, 3) },
  { method: "reverseStock", ipc: true, call: () => api.reverseStock(1, 2) },
  { method: "stockMoves", ipc: true, call: () => api.stockMoves(10, 1) },
  { method: "receiveIngredient", ipc: true, call: () => api.receiveIngredient(1, 2, 3) },
  { method: "reverseIngredient", ipc: true, call: () => api.reverseIngredient(1, 2) },
  { method: "ingredientMoves", ipc: true, call: () => api.ingredientMoves(10, 1) },
  { method: "modifierGroups", ipc: true, call: () => api.modifierGroups(1) },
  {
    method: "saveModifierGroup",
    ipc: true,
    call: () =>
      api.saveModifierGroup({
        id: 1,
        name: "g",
        multiple: true,
        required: false,
        categoryIds: [2],
        staffId: 3,
      }),
  },
  { method: "closedOrders", ipc: true, call: () => api.closedOrders("2026-01-01", 1) },
  { method: "cashMove", ipc: true, call: () => api.cashMove("IN", 1, "r", 2) },
  { method: "cashMoves", ipc: true, call: () => api.cashMoves(10, 1) },
  {
    method: "saveModifier",
    ipc: true,
    call: () =>
      api.saveModifier({
        id: 1,
        groupId: 2,
        name: "m",
        priceDeltaKurus: 3,
        isActive: true,
        staffId: 4,
      }),
  },
  { method: "module", ipc: true, call: () => api.module("a", {}, 1, "1234") },
  { method: "saveText", ipc: true, call: () => api.saveText("n", "txt", "t") },
];

// Runs one case with the window's bridge (or, without it, the in-page backend) recording what
// reaches the core.
async function sent(entry: Case): Promise<SentCall[]> {
  const calls: SentCall[] = [];
  const record = (command: string, args: unknown) => {
    const present = Object.entries((args ?? {}) as Record<string, unknown>)
      .filter(([, value]) => value !== undefined)
      .map(([key]) => key);
    calls.push({ command, keys: present });
    return command.startsWith("get_period_csv") ? "csv" : null;
  };
  if (entry.ipc) {
    vi.stubGlobal("__ZELVORIN_IPC__", {
      invoke: async (command: string, args: unknown) => record(command, args),
    });
  } else {
    vi.stubGlobal("fetch", async () => new Response("{}", { status: 404 }));
    vi.stubGlobal("document", {
      createElement: () => ({ style: {}, click() {}, remove() {} }),
      body: { appendChild() {}, removeChild() {} },
    });
    vi.stubGlobal("URL", { ...URL, createObjectURL: () => "blob:x", revokeObjectURL() {} });
    installPreviewBackend(record);
  }
  await entry.call();
  return calls;
}

// What differs between the calls the methods make and the table: a command the table does not
// have, keys that are not the declared ones in the declared order, a command no method calls.
function differences(doc: ExportDoc, observed: SentCall[]): string[] {
  const byName = new Map(doc.commands.map((command) => [command.name, command]));
  const found: string[] = [];
  for (const call of observed) {
    const command = byName.get(call.command);
    if (!command) {
      found.push(`${call.command}: not in the table`);
      continue;
    }
    const declared = command.args.map((arg) => arg.key);
    if (JSON.stringify(declared) !== JSON.stringify(call.keys)) {
      found.push(`${call.command}: sends ${call.keys.join(",")}, declared ${declared.join(",")}`);
    }
  }
  const called = new Set(observed.map((call) => call.command));
  for (const command of doc.commands) {
    if (!called.has(command.name)) found.push(`${command.name}: no method calls it`);
  }
  return found;
}

async function allCalls(): Promise<SentCall[]> {
  const observed: SentCall[] = [];
  for (const entry of cases) {
    const calls = await sent(entry);
    expect(calls, `${entry.method} reaches the core once`).toHaveLength(1);
    observed.push(...calls);
    vi.unstubAllGlobals();
    installPreviewBackend(null);
  }
  return observed;
}

afterEach(() => {
  vi.unstubAllGlobals();
  installPreviewBackend(null);
});

describe("the command API and the core's command table", () => {
  it("sends every command's declared keys in order and covers every command", async () => {
    expect(differences(exported, await allCalls())).toEqual([]);
  });

  it("covers every method of the API", () => {
    const tested = new Set(cases.map((entry) => entry.method));
    expect(Object.keys(api).filter((method) => !tested.has(method as keyof typeof api))).toEqual(
      [],
    );
  });

  it("reports a key renamed in the table, a command added to it and one taken out", async () => {
    const observed = await allCalls();
    const renamed: ExportDoc = structuredClone(exported);
    const pay = renamed.commands.find((command) => command.name === "add_payment")!;
    pay.args[1].key = "amount";
    renamed.commands.push({ name: "get_new_thing", args: [] });
    renamed.commands = renamed.commands.filter((command) => command.name !== "get_menu");
    expect(differences(renamed, observed)).toEqual([
      "get_menu: not in the table",
      "add_payment: sends order_id,amount_kurus,method,paid_item_ids,staff_id, declared " +
        "order_id,amount,method,paid_item_ids,staff_id",
      "get_new_thing: no method calls it",
    ]);
  });
});
