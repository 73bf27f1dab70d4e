// The permission table's working copy, and the readers and texts of the pay and leave forms.

import { formatMoney, parseMoney } from "../../format";

export interface PermissionRow {
  key: string;
  label: string;
  roles: string[];
}

export type GrantRole = "CASHIER" | "WAITER";

// One grant as the core reads it: the role and the permission's key.
export interface Grant {
  r: GrantRole;
  p: string;
}

// The waiter's box of the refund permission is never offered.
export function boxDisabled(key: string, role: GrantRole, admin: boolean): boolean {
  return !admin || (role === "WAITER" && key === "refund");
}

export function toggleGrant(rows: PermissionRow[], key: string, role: GrantRole): PermissionRow[] {
  return rows.map((row) =>
    row.key !== key
      ? row
      : {
          ...row,
          roles: row.roles.includes(role)
            ? row.roles.filter((entry) => entry !== role)
            : [...row.roles, role],
        },
  );
}

// Every ticked box as a grant, in the table's order, cashier before waiter.
export function grantsOf(rows: readonly PermissionRow[]): Grant[] {
  const grants: Grant[] = [];
  for (const row of rows) {
    for (const role of ["CASHIER", "WAITER"] as const) {
      if (row.roles.includes(role)) grants.push({ r: role, p: row.key });
    }
  }
  return grants;
}

export interface PaySetting {
  staff_id: number;
  name: string;
  hourly_kurus: number;
  monthly_kurus: number;
  commission_pct: number;
}

export function paySummary(pay: PaySetting): string {
  const parts: string[] = [];
  if (pay.hourly_kurus > 0) parts.push(`Saat ${formatMoney(pay.hourly_kurus)}`);
  if (pay.monthly_kurus > 0) parts.push(`Ay ${formatMoney(pay.monthly_kurus)}`);
  if (pay.commission_pct > 0) parts.push(`Prim %${pay.commission_pct}`);
  return parts.length > 0 ? parts.join(" · ") : "Ücret girilmedi";
}

export const AMOUNT_INVALID_TEXT = "Tutar geçersiz";

// The pay dialog's amount: empty is 0, anything else an amount as typed.
export function payAmount(text: string): number | null {
  return text.trim() === "" ? 0 : parseMoney(text);
}

// The commission field: the number in it, 0 when empty or not a number.
export function commissionNumber(text: string): number {
  const value = Number(text.trim());
  return text.trim() === "" || !Number.isFinite(value) ? 0 : value;
}

export interface LeaveRow {
  id: number;
  staff_id: number;
  name: string;
  kind: string;
  start_date: string;
  end_date: string;
  note: string;
}

export const LEAVE_KINDS = [
  ["ANNUAL", "Yıllık izin"],
  ["SICK", "Rapor"],
  ["UNPAID", "Ücretsiz izin"],
  ["OTHER", "Diğer"],
] as const;

export type LeaveKind = (typeof LEAVE_KINDS)[number][0];

export function leaveText(leave: LeaveRow): string {
  const kind = LEAVE_KINDS.find(([code]) => code === leave.kind)?.[1] ?? leave.kind;
  const base = `${kind} · ${leave.start_date} – ${leave.end_date}`;
  return leave.note.trim() === "" ? base : `${base} · ${leave.note}`;
}

export interface LeaveForm {
  staffId: number | null;
  kind: LeaveKind;
  start: string;
  end: string;
  note: string;
}

// The payload of `save_leave`: a leave without an end lasts its first day.
export function leavePayload(form: LeaveForm) {
  return {
    staff_id: form.staffId,
    kind: form.kind,
    start_date: form.start,
    end_date: form.end === "" ? form.start : form.end,
    note: form.note,
  };
}
