// The loss and alerts tab ("Kayıp ve uyarı"): what was voided, comped, discounted and refunded in
// a span, by person and one by one, and the warnings the core raises past the set thresholds.

import { useState } from "react";
import { formatDateTime, formatMoney } from "../../format";
import { useReportList } from "./useReportList";
import { Chips, DatePresets, Section, useDateRange } from "../../ui";
import {
  alertTone,
  filteredLines,
  lineSubtext,
  LOSS_KINDS,
  lossHint,
  lossKindLabel,
  type Alert,
  type LossKind,
  type LossReport,
} from "./lossLogic";
import { ReportTable } from "./parts";

export function LossTab() {
  const [range, setRange] = useDateRange(0);
  const [kind, setKind] = useState<LossKind | null>(null);
  const { data: report } = useReportList<LossReport>("loss_report", range);
  const { data: alerts } = useReportList<Alert[]>("alerts", range);
  const lines = report ? filteredLines(report.lines, kind) : [];

  return (
    <div className="report-tab">
      <DatePresets range={range} onChange={setRange} />
      <Section title="Uyarılar" hint="Eşikler Ayarlar → Olağandışı işlem uyarısı'nda.">
        {alerts ? (
          <div className="card report-list">
            {alerts.length === 0 ? (
              <p className="muted report-empty">Bu aralıkta olağandışı işlem yok.</p>
            ) : (
              alerts.map((alert, index) => (
                <p key={index} className={`report-row tone-text-${alertTone(alert.level)}`}>
                  {alert.text}
                </p>
              ))
            )}
          </div>
        ) : null}
      </Section>

      <Section title="Personele göre" hint={report ? (lossHint(report) ?? undefined) : undefined}>
        {report ? (
          <ReportTable
            header={["Personel", "İptal", "İkram", "İndirim", "İade"]}

            emptyText="Bu aralıkta iptal, ikram, indirim veya iade yok."
            rows={report.people.map((person) => (
              <tr key={person.staff_name}>
                <td>{person.staff_name}</td>
                <td className="money">{formatMoney(person.void_kurus)}</td>
                <td className="money">{formatMoney(person.comp_kurus)}</td>
                <td className="money">{formatMoney(person.discount_kurus)}</td>
                <td className="money">{formatMoney(person.refund_kurus)}</td>
              </tr>
            ))}
          />
        ) : null}
      </Section>

      <Section title="Kayıtlar">
        <Chips
          label="Tür"
          options={[[null, "Hepsi"], ...LOSS_KINDS]}
          value={kind}
          onChange={setKind}
        />
        {report ? (
          <div className="card report-list">
            {lines.length === 0 ? (
              <p className="muted report-empty">Kayıt yok.</p>
            ) : (
              lines.map((line, index) => (
                <div key={index} className="report-row loss-row">
                  <span className="loss-kind strong">{lossKindLabel(line.kind)}</span>
                  <span className="loss-body">
                    <span>
                      {line.label}
                      {line.kind === "VOID" && line.is_sent ? (
                        <span className="tone-text-danger"> mutfağa gitmişti</span>
                      ) : null}
                    </span>
                    <span className="muted report-small">
                      {lineSubtext(line, formatDateTime(line.created_at))}
                    </span>
                  </span>
                  <span className="report-row-end money">{formatMoney(line.amount_kurus)}</span>
                </div>
              ))
            )}
          </div>
        ) : null}
      </Section>
    </div>
  );
}
