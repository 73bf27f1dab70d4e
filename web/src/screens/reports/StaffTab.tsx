// The staff tab ("Personel"): each member's sales, tips and hours in a span, the card tips still
// owed (paid out of the drawer from here) and the shifts, which an administrator may correct.

import { useState } from "react";
import { formatDateTime, formatMinutes, formatMoney } from "../../format";
import { useStore } from "../../store/core";
import { runModule } from "../../store/modules";
import { fixShift } from "./tabActions";
import { useReportList } from "./useReportList";
import { ConfirmButton, DatePresets, Field, Section, useDateRange } from "../../ui";
import {
  shiftMinutes,
  toLocalField,
  type ShiftRow,
  type StaffReportRow,
  type UnpaidTips,
} from "./staffLogic";
import { ReportTable } from "./parts";

const NO_PAYLOAD = {};

export function StaffTab() {
  const [range, setRange] = useDateRange(6);
  const [fixing, setFixing] = useState<number | null>(null);
  const isAdmin = useStore((s) => s.staff?.role === "ADMIN");
  const { data: report } = useReportList<StaffReportRow[]>("staff_report", range);
  const { data: tips, reload: reloadTips } = useReportList<UnpaidTips[]>("tips", NO_PAYLOAD);
  const { data: shifts, reload: reloadShifts } = useReportList<ShiftRow[]>("shifts", range);

  async function payTips(staffId: number) {
    await runModule("pay_tips", { staff_id: staffId });
    await reloadTips();
  }

  return (
    <div className="report-tab">
      <DatePresets range={range} onChange={setRange} />
      <Section title="Personel satışı" hint="Satış, adisyonu açan kişiye yazılır.">
        {report ? (
          <ReportTable
            header={["Personel", "Adisyon", "Satış", "Ortalama", "Bahşiş", "Çalışma"]}
            wide
            emptyText="Bu aralıkta kayıt yok."
            rows={report.map((row) => (
              <tr key={row.staff_id}>
                <td>{row.name}</td>
                <td className="num">{row.order_count}</td>
                <td className="money strong">{formatMoney(row.sales_kurus)}</td>
                <td className="money">{formatMoney(row.average_kurus)}</td>
                <td className="money">{formatMoney(row.tips_kurus)}</td>
                <td className="num">{formatMinutes(row.worked_minutes)}</td>
              </tr>
            ))}
          />
        ) : null}
      </Section>

      {tips && tips.length > 0 ? (
        <Section title="Ödenecek kart bahşişi" hint="Kartla gelen bahşiş; kasadan nakit ödenir.">
          <div className="card report-list">
            {tips.map((row) => (
              <div key={row.staff_id} className="report-row">
                <span className="strong">{row.name}</span>
                <span className="money">{formatMoney(row.unpaid_kurus)}</span>
                <span className="report-row-end">
                  <ConfirmButton
                    label="Ödendi"
                    confirmLabel="Kasadan ödendi mi?"
                    onConfirm={() => void payTips(row.staff_id)}
                  />
                </span>
              </div>
            ))}
          </div>
        </Section>
      ) : null}

      <Section
        title="Vardiyalar"
        hint="Personel giriş ve çıkışını Kasa penceresinin altından yapar."
      >
        {shifts ? (
          <div className="card report-list">
            {shifts.length === 0 ? (
              <p className="muted report-empty">Bu aralıkta vardiya yok.</p>
            ) : (
              shifts.map((shift) => {
                const minutes = shiftMinutes(shift);
                return (
                  <div key={shift.id} className="report-row shift-row">
                    <span className="shift-text">
                      <span className="strong">{shift.name}</span>
                      <span className="muted report-small">
                        {formatDateTime(shift.started_at)} –{" "}
                        {shift.ended_at === null ? "sürüyor" : formatDateTime(shift.ended_at)}
                        {shift.is_edited ? " · düzeltildi" : ""}
                      </span>
                    </span>
                    {minutes !== null ? (
                      <span className="num">{formatMinutes(minutes)}</span>
                    ) : null}
                    {isAdmin ? (
                      <span className="report-row-end">
                        <button
                          type="button"
                          className="btn"
                          aria-expanded={fixing === shift.id}
                          onClick={() => setFixing(fixing === shift.id ? null : shift.id)}
                        >
                          Düzelt
                        </button>
                      </span>
                    ) : null}
                    {isAdmin && fixing === shift.id ? (
                      <ShiftForm
                        shift={shift}
                        onSaved={() => {
                          setFixing(null);
                          void reloadShifts();
                        }}
                      />
                    ) : null}
                  </div>
                );
              })
            )}
          </div>
        ) : null}
      </Section>
    </div>
  );
}

function ShiftForm({ shift, onSaved }: { shift: ShiftRow; onSaved: () => void }) {
  const [start, setStart] = useState(() => toLocalField(shift.started_at));
  const [end, setEnd] = useState(() =>
    toLocalField(shift.ended_at ?? Math.floor(Date.now() / 1000)),
  );

  async function save() {
    if (await fixShift(shift.id, start, end)) onSaved();
  }

  return (
    <div className="shift-form">
      <Field label="Giriş">
        <input
          className="field"
          type="datetime-local"
          value={start}
          onChange={(event) => setStart(event.target.value)}
        />
      </Field>
      <Field label="Çıkış">
        <input
          className="field"
          type="datetime-local"
          value={end}
          onChange={(event) => setEnd(event.target.value)}
        />
      </Field>
      <button type="button" className="btn primary" onClick={() => void save()}>
        Kaydet
      </button>
    </div>
  );
}
