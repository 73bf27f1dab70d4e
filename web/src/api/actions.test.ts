// The module actions' client against the core's command-table export: every action of the table
// has its function, which sends the command `module` with the action's name, the payload as given,
// the acting member and the manager's PIN; the payload keys are listed as the core reads them; and
// the generator types the forms the core declares, refusing one it cannot name.

import { afterEach, describe, expect, it, vi } from "vitest";
// @ts-expect-error The generator is a plain script without type declarations.
import { formType, payloadKeyType } from "../../scripts/generate-api.mjs";
import { actionKeys, actions } from "./generated/actions";
import exportedJson from "./generated/export.json";

interface ExportedAction {
  name: string;
  payload: Array<{ key: string; type: string; required: boolean }>;
  reply: string;
}
const exported = exportedJson as unknown as { actions: ExportedAction[] };

afterEach(() => vi.unstubAllGlobals());

describe("the module actions and the core's declarations", () => {
  it("has one function per action and lists each action's payload keys in the core's order", () => {
    expect(Object.keys(actions).sort()).toEqual(exported.actions.map((a) => a.name).sort());
    const listed = Object.fromEntries(
      exported.actions.map((a) => [a.name, a.payload.map((k) => k.key)]),
    );
    expect(actionKeys).toEqual(listed);
  });

  it("sends the command module with the action, its payload, the member and the PIN", async () => {
    const sent: Array<{ command: string; args: unknown }> = [];
    vi.stubGlobal("__ZELVORIN_IPC__", {
      invoke: async (command: string, args: unknown) => {
        sent.push({ command, args });
        return null;
      },
    });
    await actions.renew_qr({ table_id: 4 }, 7);
    await actions.discount_percent({ percent: 10, order_id: 3 }, 7, "1234");
    await actions.settings(undefined, null);
    expect(sent).toEqual([
      {
        command: "module",
        args: { action: "renew_qr", payload: { table_id: 4 }, staff_id: 7, manager_pin: null },
      },
      {
        command: "module",
        args: {
          action: "discount_percent",
          payload: { percent: 10, order_id: 3 },
          staff_id: 7,
          manager_pin: "1234",
        },
      },
      {
        command: "module",
        args: { action: "settings", payload: {}, staff_id: null, manager_pin: null },
      },
    ]);
  });
});

describe("the generator's types of the declared forms", () => {
  const known = new Set(["OrderDetails", "PaymentMethod"]);
  const shapes = new Set(["OrderResult"]);

  it.each([
    ["integer", "number"],
    ["text?", "string | null"],
    ["nothing", "null"],
    ["json[]", "unknown[]"],
    ["OrderDetails", "R.OrderDetails"],
    ["OrderResult", "OrderResult"],
    ["OrderResult | nothing", "OrderResult | null"],
    ["{ticket_closed: boolean}", "{ ticket_closed: boolean }"],
    ["{id: integer, note?: text}[]", "Array<{ id: number; note?: string }>"],
    [
      "{order: OrderDetails, lines: {id: integer}[]}",
      "{ order: R.OrderDetails; lines: Array<{ id: number }> }",
    ],
    ["PaymentMethod[]?", "R.PaymentMethod[] | null"],
  ])("types %s as %s", (form, type) => {
    expect(formType(form, known, shapes)).toBe(type);
  });

  it.each(["Orderdetails", "{id integer}", "{id: number}", "OrderResult | Nothing"])(
    "refuses the form %s",
    (form) => {
      expect(() => formType(form, known, shapes)).toThrow();
    },
  );

  it.each([
    [{ key: "order_id", type: "integer" }, "number"],
    [{ key: "amount_kurus", type: "amount" }, "number"],
    [{ key: "note", type: "text" }, "string"],
    [{ key: "accept", type: "flag" }, "boolean"],
    [{ key: "method", type: "choice", choices: ["CASH", "CARD"] }, '"CASH" | "CARD"'],
    [{ key: "modifier_ids", type: "list", form: "integer" }, "number[]"],
    [{ key: "lines", type: "list", form: "json" }, "unknown[]"],
    [{ key: "calories", type: "json", form: "integer?" }, "number | null"],
  ])("types the payload key %o as %s", (key, type) => {
    expect(payloadKeyType(key, known, shapes)).toBe(type);
  });

  it("refuses a choice without spellings and a type it does not know", () => {
    expect(() =>
      payloadKeyType({ key: "kind", type: "choice", choices: [] }, known, shapes),
    ).toThrow();
    expect(() => payloadKeyType({ key: "x", type: "date" }, known, shapes)).toThrow();
  });
});
