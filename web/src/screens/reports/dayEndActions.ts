// The calls of the day-end report and of its payment panel. Each reads the logged-in member at
// the moment of the call. The login text never shows: it locks the application instead.

import { api } from "../../api/commands";
import type {
  AuditEntry,
  ClosedOrder,
  DailySummary,
  OrderDetails,
  PaymentMethod,
} from "../../api/types";
import {
  failureText,
  getState,
  LOGIN_REQUIRED_TEXT,
  lockAfterLoginText,
  setState,
} from "../../store/core";
import {
  AUDIT_LIMIT,
  ORDER_FAILED_TEXT,
  printedMessage,
  RECEIPT_FAILED_TEXT,
  RECEIPT_PRINTED_TEXT,
  REPORT_FAILED_TEXT,
  Z_FAILED_TEXT,
  Z_PRINTED_TEXT,
} from "./reportsLogic";
import { managerPinArgument, PANEL_FAILED_TEXT, type PanelForm } from "./paymentPanelLogic";

export interface DayEndData {
  summary: DailySummary;
  logs: AuditEntry[];
  closed: ClosedOrder[];
}

function staffId(): number | null {
  return getState().staff?.id ?? null;
}

// The text of a failure, or null after the login text has locked the application.
function shownFailure(failure: unknown, fallback: string): string | null {
  const text = failureText(failure, fallback);
  if (text === LOGIN_REQUIRED_TEXT) {
    lockAfterLoginText();
    return null;
  }
  return text;
}

function toast(failure: unknown, fallback: string): void {
  const text = shownFailure(failure, fallback);
  if (text !== null) setState({ error: text });
}

// A summary from an older core may lack the figures added later; they count as 0 or empty.
export function completeSummary(summary: DailySummary): DailySummary {
  return {
    ...summary,
    discount_kurus: summary.discount_kurus ?? 0,
    comp_kurus: summary.comp_kurus ?? 0,
    cash_difference_kurus: summary.cash_difference_kurus ?? 0,
    vat_lines: summary.vat_lines ?? [],
  };
}

// The three loads of the tab, sent together. All succeed, or the first failure reaches the
// error toast and the answer is undefined.
export async function loadDayEnd(day: string): Promise<DayEndData | undefined> {
  const member = staffId();
  try {
    const [summary, logs, closed] = await Promise.all([
      api.dailySummary(day, member),
      api.auditLogs(AUDIT_LIMIT, member),
      api.closedOrders(day, member),
    ]);
    setState({ error: null });
    return { summary: completeSummary(summary), logs, closed };
  } catch (failure) {
    toast(failure, REPORT_FAILED_TEXT);
    return undefined;
  }
}

export async function openClosedOrder(orderId: number): Promise<OrderDetails | undefined> {
  try {
    return await api.order(orderId);
  } catch (failure) {
    toast(failure, ORDER_FAILED_TEXT);
    return undefined;
  }
}

// The message line after "Z Yazdır"; null when the login text locked the application.
export async function printZReport(day: string): Promise<string | null> {
  try {
    return printedMessage(await api.printZ(day, staffId()), Z_PRINTED_TEXT);
  } catch (failure) {
    return shownFailure(failure, Z_FAILED_TEXT);
  }
}

export async function reprintReceipt(orderId: number): Promise<string | null> {
  try {
    return printedMessage(await api.printReceipt(orderId), RECEIPT_PRINTED_TEXT);
  } catch (failure) {
    return shownFailure(failure, RECEIPT_FAILED_TEXT);
  }
}

export type PanelOutcome = { details: OrderDetails } | { error: string | null };

// Sends the open form of the payment panel: a method correction or a refund. A refusal stays in
// the form (never the toast).
export async function submitPanel(
  paymentId: number,
  form: PanelForm,
  amountKurus: number | null,
): Promise<PanelOutcome> {
  const role = getState().staff?.role ?? null;
  const pin = managerPinArgument(form, role);
  try {
    const details =
      form.mode === "fix"
        ? await api.correctPayment(
            paymentId,
            form.target as PaymentMethod,
            form.reason,
            staffId(),
            pin,
          )
        : await api.refundPayment(paymentId, amountKurus ?? 0, form.reason, staffId(), pin);
    return { details };
  } catch (failure) {
    return { error: shownFailure(failure, PANEL_FAILED_TEXT) };
  }
}
