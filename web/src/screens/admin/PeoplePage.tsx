// The earnings, pay rates and leaves ("Hakediş ve izin"). An administrator sees the earnings of
// the period, edits pay and adds or deletes leave; everyone else sees the leave list only.

import { useState } from "react";
import { formatMinutes, formatMoney } from "../../format";
import { runModule, useModuleList } from "../../store/modules";
import { showError } from "../../store/actions";
import {
  bindDraft,
  Chips,
  ConfirmButton,
  DatePresets,
  Dialog,
  Field,
  Section,
  TextInput,
  buttonClass,
  primaryButtonClass,
  useDateRange,
} from "../../ui";
import type { AdminPageProps } from "./adminTabs";
import {
  AMOUNT_INVALID_TEXT,
  LEAVE_KINDS,
  commissionNumber,
  leavePayload,
  leaveText,
  payAmount,
  paySummary,
  type LeaveForm,
  type LeaveRow,
  type PaySetting,
} from "./peopleLogic";
import { liraText } from "./settingsLogic";

interface EarningsRow {
  staff_id: number;
  name: string;
  worked_minutes: number;
  hourly_pay_kurus: number;
  monthly_pay_kurus: number;
  commission_kurus: number;
  tips_kurus: number;
  total_kurus: number;
  unpaid_leave_days: number;
}

export function PeoplePage({ role }: AdminPageProps) {
  const admin = role === "ADMIN";
  return (
    <div className="admin-list admin-people">
      {admin ? <AdminPay /> : <LeaveWatch />}
      <Leaves admin={admin} />
    </div>
  );
}

// A member who is not an administrator asks who is on leave today in place of the pay lists.
function LeaveWatch() {
  useModuleList("on_leave_today");
  return null;
}

function AdminPay() {
  const [range, setRange] = useDateRange(29);
  const payroll = useModuleList<EarningsRow[]>("payroll", { start: range.start, end: range.end });
  const pay = useModuleList<PaySetting[]>("pay_settings");
  const [editing, setEditing] = useState<PaySetting | null>(null);
  const rows = payroll.data ?? [];
  return (
    <>
      <Section
        title="Hakediş"
        hint="Çalışılan süre vardiya kaydından, prim net satıştan hesaplanır. Ücretsiz izin günü aylık ücretten düşer. Bordro ve SGK yerine geçmez."
      >
        <DatePresets range={range} onChange={setRange} />
        {/* A wide table scrolls sideways on a phone; the keyboard scrolls it once it has the focus. */}
        <div
          className="card admin-table-card"
          tabIndex={0}
          role="region"
          aria-label="Hakediş tablosu"
        >
          <table className="admin-table">
            <thead>
              <tr>
                {["Personel", "Çalışma", "Saatlik", "Aylık payı", "Prim", "Bahşiş", "Toplam"].map(
                  (label) => (
                    <th key={label}>{label}</th>
                  ),
                )}
              </tr>
            </thead>
            <tbody>
              {payroll.data !== undefined && rows.length === 0 ? (
                <tr>
                  <td colSpan={7} className="muted">
                    Ücret tanımlı personel veya çalışma kaydı yok.
                  </td>
                </tr>
              ) : null}
              {rows.map((row) => (
                <tr key={row.staff_id}>
                  <td>
                    {row.name}
                    {row.unpaid_leave_days > 0 ? (
                      <small className="muted admin-below">
                        {row.unpaid_leave_days} gün ücretsiz izin
                      </small>
                    ) : null}
                  </td>
                  <td className="num">{formatMinutes(row.worked_minutes)}</td>
                  <td className="num">{formatMoney(row.hourly_pay_kurus)}</td>
                  <td className="num">{formatMoney(row.monthly_pay_kurus)}</td>
                  <td className="num">{formatMoney(row.commission_kurus)}</td>
                  <td className="num">{formatMoney(row.tips_kurus)}</td>
                  <td className="num">
                    <strong>{formatMoney(row.total_kurus)}</strong>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </Section>
      <Section title="Ücret ayarı">
        {pay.data !== undefined && pay.data.length === 0 ? (
          <p className="muted">Personel yok.</p>
        ) : null}
        <div className="admin-list">
          {(pay.data ?? []).map((member) => (
            <button
              key={member.staff_id}
              type="button"
              className="admin-row-button"
              onClick={() => setEditing(member)}
            >
              <span>{member.name}</span>
              <span className="muted">{paySummary(member)}</span>
            </button>
          ))}
        </div>
      </Section>
      {editing ? (
        <PayDialog
          member={editing}
          onClose={() => setEditing(null)}
          onSaved={async () => {
            setEditing(null);
            await pay.reload();
          }}
        />
      ) : null}
    </>
  );
}

interface PayDialogProps {
  member: PaySetting;
  onClose: () => void;
  onSaved: () => Promise<void>;
}

function PayDialog({ member, onClose, onSaved }: PayDialogProps) {
  const [hourly, setHourly] = useState(liraText(member.hourly_kurus));
  const [monthly, setMonthly] = useState(liraText(member.monthly_kurus));
  const [commission, setCommission] = useState(
    member.commission_pct === 0 ? "" : String(member.commission_pct),
  );
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const hourlyKurus = payAmount(hourly);
    const monthlyKurus = payAmount(monthly);
    if (hourlyKurus === null || monthlyKurus === null) {
      showError(AMOUNT_INVALID_TEXT);
      return;
    }
    setSaving(true);
    const saved = await runModule("save_pay", {
      staff_id: member.staff_id,
      hourly_kurus: hourlyKurus,
      monthly_kurus: monthlyKurus,
      commission_pct: commissionNumber(commission),
    });
    setSaving(false);
    if (saved !== undefined) await onSaved();
  };

  return (
    <Dialog title={member.name} subtitle="Ücret ayarı" onClose={onClose}>
      <form
        className="admin-list"
        onSubmit={(event) => {
          event.preventDefault();
          if (!saving) void save();
        }}
      >
        <TextInput
          label="Saatlik ücret (₺)"
          inputMode="decimal"
          value={hourly}
          onChange={setHourly}
        />
        <TextInput
          label="Aylık ücret (₺)"
          inputMode="decimal"
          value={monthly}
          onChange={setMonthly}
        />
        <TextInput
          label="Satış primi (%)"
          inputMode="numeric"
          value={commission}
          onChange={setCommission}
        />
        <button type="submit" className={primaryButtonClass} disabled={saving}>
          Kaydet
        </button>
      </form>
    </Dialog>
  );
}

function Leaves({ admin }: { admin: boolean }) {
  const leaves = useModuleList<LeaveRow[]>("leaves");
  const [adding, setAdding] = useState(false);
  const remove = async (id: number) => {
    await runModule("delete_leave", { id });
    await leaves.reload();
  };
  const rows = leaves.data ?? [];
  return (
    <Section
      title="İzinler"
      action={
        admin ? (
          <button type="button" className={buttonClass} onClick={() => setAdding(true)}>
            İzin ekle
          </button>
        ) : undefined
      }
    >
      <div className="card">
        {leaves.data !== undefined && rows.length === 0 ? (
          <p className="list-card-empty">Kayıtlı izin yok.</p>
        ) : null}
        {rows.map((leave) => (
          <div key={leave.id} className="list-row">
            <strong>{leave.name}</strong>
            <span className="muted admin-grow">{leaveText(leave)}</span>
            {admin ? (
              <ConfirmButton
                label="Sil"
                confirmLabel="İzni sil"
                onConfirm={() => void remove(leave.id)}
              />
            ) : null}
          </div>
        ))}
      </div>
      {adding ? (
        <LeaveDialog
          onClose={() => setAdding(false)}
          onSaved={async () => {
            setAdding(false);
            await leaves.reload();
          }}
        />
      ) : null}
    </Section>
  );
}

function LeaveDialog({ onClose, onSaved }: { onClose: () => void; onSaved: () => Promise<void> }) {
  const members = useModuleList<PaySetting[]>("pay_settings");
  const [form, setForm] = useState<LeaveForm>({
    staffId: null,
    kind: "ANNUAL",
    start: "",
    end: "",
    note: "",
  });
  const [saving, setSaving] = useState(false);
  const list = members.data ?? [];
  const staffId = form.staffId ?? list[0]?.staff_id ?? null;
  const set = (patch: Partial<LeaveForm>) => setForm((current) => ({ ...current, ...patch }));
  const bind = bindDraft(form, set);

  const save = async () => {
    setSaving(true);
    const saved = await runModule("save_leave", leavePayload({ ...form, staffId }));
    setSaving(false);
    if (saved !== undefined) await onSaved();
  };

  return (
    <Dialog title="İzin ekle" onClose={onClose}>
      <form
        className="admin-list"
        onSubmit={(event) => {
          event.preventDefault();
          if (!saving) void save();
        }}
      >
        <Field label="Personel">
          <select
            className="field"
            value={staffId ?? ""}
            onChange={(event) => set({ staffId: Number(event.target.value) })}
          >
            {list.map((member) => (
              <option key={member.staff_id} value={member.staff_id}>
                {member.name}
              </option>
            ))}
          </select>
        </Field>
        <Chips label="İzin türü" options={LEAVE_KINDS} {...bind.value("kind")} />
        <div className="admin-fields">
          <TextInput label="Başlangıç" type="date" {...bind.value("start")} />
          <TextInput label="Bitiş" type="date" {...bind.value("end")} />
        </div>
        <TextInput label="Not" maxLength={120} {...bind.value("note")} />
        <button type="submit" className={primaryButtonClass} disabled={saving}>
          Kaydet
        </button>
      </form>
    </Dialog>
  );
}
