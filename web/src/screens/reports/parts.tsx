// Controls shared by the report tabs: the payment-method breakdown, the turnover card, the row of
// figures, the report table and the ranked table with its bars.

import type { ReactNode } from "react";
import { formatMoney } from "../../format";
import {
  barWidth,
  paymentBreakdown,
  shareText,
  sliceTitle,
  type BreakdownAmounts,
} from "./reportsLogic";

export function PaymentMethodBreakdown(amounts: BreakdownAmounts) {
  const { segments, base, otherLine } = paymentBreakdown(amounts);
  const slices = segments.filter((segment) => segment.amount > 0);
  return (
    <div className="breakdown">
      <div className="breakdown-bar">
        {base === 0 || slices.length === 0 ? (
          <span className="breakdown-slice tone-empty" style={{ width: "100%" }} />
        ) : (
          slices.map((segment) => (
            <span
              key={segment.label}
              className={`breakdown-slice tone-${segment.tone}`}
              style={{ width: `${segment.share}%` }}
              title={sliceTitle(segment)}
            />
          ))
        )}
      </div>
      <div className={segments.length === 4 ? "breakdown-legend four" : "breakdown-legend"}>
        {segments.map((segment) => (
          <div key={segment.label} className="breakdown-item">
            <span className={`breakdown-dot tone-${segment.tone}`} aria-hidden="true" />
            <span className="breakdown-label">{segment.label}</span>
            <span className="money">{formatMoney(segment.amount)}</span>
            <span className="muted num">{shareText(segment.share)}</span>
          </div>
        ))}
      </div>
      {otherLine !== null ? <p className="breakdown-other muted">{otherLine}</p> : null}
    </div>
  );
}

// What a turnover card reads of a day's summary or a period's report.
export interface Takings {
  total_kurus: number;
  closed_order_count: number;
  average_ticket_kurus: number;
  cash_kurus: number;
  card_kurus: number;
  meal_card_kurus: number;
  account_kurus?: number;
  gift_card_kurus?: number;
  online_kurus?: number;
}

export interface TakingsCardProps {
  title: string;
  takings: Takings;
  // The figures under the breakdown, in the order shown.
  figures: readonly (readonly [string, number])[];
}

// The turnover card: the total, the closed orders with their average, the payment methods and the
// figures under them.
export function TakingsCard({ title, takings, figures }: TakingsCardProps) {
  return (
    <div className="card report-summary">
      <span className="muted">{title}</span>
      <span className="report-big money">{formatMoney(takings.total_kurus)}</span>
      <span className="muted">
        {takings.closed_order_count} adisyon, ortalama {formatMoney(takings.average_ticket_kurus)}
      </span>
      <PaymentMethodBreakdown
        cash={takings.cash_kurus}
        card={takings.card_kurus}
        mealCard={takings.meal_card_kurus}
        account={takings.account_kurus}
        giftCard={takings.gift_card_kurus}
        online={takings.online_kurus}
      />
      <FigureRow figures={figures} />
    </div>
  );
}

export function FigureRow({ figures }: { figures: readonly (readonly [string, number])[] }) {
  return (
    <div className="figure-row">
      {figures.map(([label, amount]) => (
        <div key={label} className="figure">
          <span className="figure-label">{label}</span>
          <span className={amount === 0 ? "money muted" : "money"}>{formatMoney(amount)}</span>
        </div>
      ))}
    </div>
  );
}

function TableHead({ header }: { header: readonly string[] }) {
  return (
    <thead>
      <tr>
        {header.map((label) => (
          <th key={label}>{label}</th>
        ))}
      </tr>
    </thead>
  );
}

export interface ReportTableProps {
  header: readonly string[];
  // A wide table scrolls sideways on narrow screens rather than squeezing its columns.
  wide?: boolean;
  // The body's rows, one `<tr>` each.
  rows: readonly ReactNode[];
  // Shown across the columns when there is no row.
  emptyText?: ReactNode;
}

// A table of a report in its scrolling card.
export function ReportTable({ header, wide = false, rows, emptyText }: ReportTableProps) {
  return (
    <div className="card report-scroll">
      <table className={wide ? "report-table wide" : "report-table"}>
        <TableHead header={header} />
        <tbody>
          {rows.length === 0 && emptyText !== undefined ? (
            <tr>
              <td colSpan={header.length} className="report-empty-cell">
                {emptyText}
              </td>
            </tr>
          ) : (
            rows
          )}
        </tbody>
      </table>
    </div>
  );
}

export interface RankedRow {
  key: string;
  cells: readonly ReactNode[];
  weight?: number;
}

export interface RankedTableProps {
  title: string;
  header: readonly string[];
  rows: readonly RankedRow[];
  emptyText?: string;
}

export function RankedTable({ title, header, rows, emptyText }: RankedTableProps) {
  const weights = rows.map((row) => row.weight ?? 0);
  return (
    <div className="card report-card">
      <h3 className="report-card-title">{title}</h3>
      {rows.length === 0 ? (
        emptyText ? (
          <p className="muted report-empty">{emptyText}</p>
        ) : null
      ) : (
        <table className="report-table">
          <TableHead header={header} />
          <tbody>
            {rows.map((row) => (
              <tr key={row.key}>
                {row.cells.map((cell, index) => (
                  <td key={index}>
                    {cell}
                    {row.weight !== undefined && index === row.cells.length - 1 ? (
                      <span className="rank-bar-track" aria-hidden="true">
                        <span
                          className="rank-bar"
                          style={{ width: `${barWidth(row.weight, weights)}%` }}
                        />
                      </span>
                    ) : null}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

// The money of a cell, right-aligned by the table's column rule.
export function Money({ kurus, strong = false }: { kurus: number; strong?: boolean }) {
  return <span className={strong ? "money strong" : "money"}>{formatMoney(kurus)}</span>;
}
