// A stand-in for the core in the screen tests: the page's preview backend answering from a table
// of handlers, with every call recorded. Module calls are listed under "module:" + action. A
// handler throws an Error to refuse with its text.

import { installPreviewBackend, type CommandArgs } from "../../api/transport";
import type { OrderDetails, OrderItem } from "../../api/types";

export type Handler = (args: CommandArgs) => unknown;

export interface FakeCore {
  calls: Array<[string, CommandArgs]>;
  names: () => string[];
}

const QUIET_READS: Record<string, unknown> = {
  get_lan_status: { running: false, port: 8788, urls: [], message: null },
  get_cash_status: { session: null, expected_cash_kurus: null },
};

export function installFakeCore(handlers: Record<string, Handler>): FakeCore {
  const calls: Array<[string, CommandArgs]> = [];
  installPreviewBackend((command, args) => {
    const name = command === "module" ? `module:${String(args.action)}` : command;
    calls.push([name, command === "module" ? ((args.payload ?? {}) as CommandArgs) : args]);
    const handler = handlers[name];
    if (handler)
      return handler(command === "module" ? ((args.payload ?? {}) as CommandArgs) : args);
    if (name in QUIET_READS) return QUIET_READS[name];
    return [];
  });
  return { calls, names: () => calls.map(([name]) => name) };
}

export function uninstallFakeCore(): void {
  installPreviewBackend(null);
}

export function refuse(text: string): never {
  throw new Error(text);
}

export function item(overrides: Partial<OrderItem> = {}): OrderItem {
  return {
    id: 1,
    order_id: 7,
    product_id: 30,
    product_name: "Latte",
    quantity: 1,
    unit_price_kurus: 9000,
    line_total_kurus: 9000,
    note: null,
    status: "PENDING",
    created_at: 0,
    modifiers: [],
    is_comp: false,
    course: 0,
    ...overrides,
  };
}

export function orderDetails(
  id: number,
  items: OrderItem[] = [],
  overrides: Partial<OrderDetails["order"]> = {},
): OrderDetails {
  return {
    order: {
      id,
      table_id: 4,
      status: "OPEN",
      order_type: "DINE_IN",
      customer_label: null,
      total_kurus: 0,
      paid_kurus: 0,
      remaining_kurus: 0,
      credit_kurus: 0,
      created_at: 0,
      closed_at: null,
      staff_id: 3,
      discount_kurus: 0,
      discount_percent: 0,
      campaign_kurus: 0,
      points_kurus: 0,
      customer_id: null,
      customer_name: null,
      ...overrides,
    },
    items,
    payments: [],
  };
}
