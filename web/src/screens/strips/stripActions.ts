// What the strips' answers do beyond their call: a guest order taken onto its table refreshes
// the floor and, when its lines still wait to be sent, opens the table's order for the staff.

import type { OrderResult } from "../../api/types";
import { openOrderScreen, refreshFloor } from "../../store/actions";
import { runModule } from "../../store/modules";
import { openDeliveriesWithPhone } from "../delivery/handover";
import type { GuestRequest, IncomingCall } from "./stripLogic";

export type QrAnswer = (OrderResult & { is_sent?: boolean }) | null;

export async function answerRequest(
  request: Pick<GuestRequest, "id" | "table_id">,
  accept: boolean,
  reload: () => Promise<void>,
): Promise<void> {
  const result = await runModule<QrAnswer>("answer_qr", { id: request.id, accept });
  if (result === undefined) return;
  await reload();
  if (result === null) return;
  await refreshFloor();
  if (result.is_sent !== true) openOrderScreen(result.order, request.table_id);
}

// "Aldım": the ticket is picked up, and the strip reloads whether or not the core agreed.
export async function pickReady(ticketId: number, reload: () => Promise<void>): Promise<void> {
  await runModule("pick_ready", { ticket_id: ticketId });
  await reload();
}

// "Kapat" on a call: seen, then the strip reloads.
export async function dismissCall(callId: number, reload: () => Promise<void>): Promise<void> {
  await runModule("seen_call", { id: callId });
  await reload();
}

// "Paket aç" on a call: seen without waiting, and the deliveries screen opens with the number.
export function deliveryForCall(call: Pick<IncomingCall, "id" | "phone">): void {
  void runModule("seen_call", { id: call.id });
  openDeliveriesWithPhone(`0${call.phone}`);
}
