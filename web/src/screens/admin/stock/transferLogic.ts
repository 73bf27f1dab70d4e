// Pure rules of the branch transfers page: how a transfer's lines read, which lines this branch
// cannot take, and what "Gönder" sends.

import { type ItemKind, parseItemKey } from "./stockLogic";

export const QTY_MISSING_TEXT = "Miktar gir";
export const RECIPIENT_MISSING_TEXT = "Alıcı şubeyi seç";
export const ITEM_MISSING_TEXT = "Kalem seç";
export const ACCEPTED_TEXT = "Stoğa eklendi";
// Why the recipient list is empty: a branch shows once it has written its summary into the shared
// folder, which it does when its branch settings are saved and then every five minutes; the page
// reads the folder when it opens.
export const NO_OTHER_BRANCH_TEXT =
  "Ortak klasörde henüz başka şube yok. Diğer şube, şube ayarlarını kaydedince özetini ortak klasöre yazar (sonra da beş dakikada bir); bu sayfayı yeniden açınca listede görünür.";

export interface TransferLine {
  item_id?: number | null;
  name: string;
  unit: string;
  qty: number;
}

export interface IncomingTransfer {
  id: string;
  from: string;
  created_at: number;
  lines: TransferLine[];
}

export interface TransferHistoryRow {
  id: string;
  direction: string;
  branch: string;
  lines: string;
  note: string;
  created_at: number;
}

export interface TransfersOverview {
  ready: boolean;
  me?: string;
  branches?: string[];
  incoming?: IncomingTransfer[];
  history?: TransferHistoryRow[];
}

export interface SendLineInput {
  key: string;
  qty: string;
}

export function linesText(lines: ReadonlyArray<{ qty: number; unit: string; name: string }>) {
  return lines.map((line) => `${line.qty} ${line.unit} ${line.name}`).join(", ");
}

// The lines of a history row, kept as JSON text; a text that does not read gives no lines.
export function historyLines(text: string): string {
  try {
    const lines: unknown = JSON.parse(text);
    if (!Array.isArray(lines)) return "";
    return linesText(
      lines.filter(
        (line): line is { qty: number; unit: string; name: string } =>
          typeof line === "object" && line !== null,
      ),
    );
  } catch {
    return "";
  }
}

export function unmatchedNames(transfer: IncomingTransfer): string[] {
  return transfer.lines
    .filter((line) => line.item_id === null || line.item_id === undefined)
    .map((line) => line.name);
}

export function recipients(overview: TransfersOverview): string[] {
  return (overview.branches ?? []).filter((name) => name !== overview.me);
}

export function sentText(recipient: string): string {
  return `${recipient} şubesine gönderildi; orada kabul edilince stoğa girer`;
}

// What "Gönder" sends, or the toast's text. A line without an item is skipped; a line with an
// item and no quantity above 0 is named first, then the recipient, then an empty list.
export function transferToSend(
  lines: readonly SendLineInput[],
  recipient: string,
  note: string,
):
  | {
      to_branch: string;
      note: string;
      lines: Array<{ item_kind: ItemKind; item_id: number; qty: number }>;
    }
  | string {
  const payload: Array<{ item_kind: ItemKind; item_id: number; qty: number }> = [];
  for (const line of lines) {
    const item = parseItemKey(line.key);
    if (item === null) continue;
    const qty = line.qty === "" ? 0 : Number(line.qty);
    if (!(qty > 0)) return QTY_MISSING_TEXT;
    payload.push({ ...item, qty });
  }
  if (recipient === "") return RECIPIENT_MISSING_TEXT;
  if (payload.length === 0) return ITEM_MISSING_TEXT;
  return { to_branch: recipient, note, lines: payload };
}
