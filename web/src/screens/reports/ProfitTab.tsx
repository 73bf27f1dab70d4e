// The profit tab ("Kâr"): the net profit of a span with its parts and the profit of each product
// sold. The figures are the core's; the tab works out only each product's margin.

import { formatMoney } from "../../format";
import { useReportList } from "./useReportList";
import { DatePresets, useDateRange } from "../../ui";
import { marginText, missingCostText, type ProfitReport } from "./analysisLogic";
import { ReportTable } from "./parts";

export function ProfitTab() {
  const [range, setRange] = useDateRange(29);
  const { data } = useReportList<ProfitReport>("profit_report", range);
  return (
    <div className="report-tab">
      <DatePresets range={range} onChange={setRange} />
      {data ? (
        <>
          <div className="card report-summary report-two">
            <div className="report-head-figure">
              <span className="muted">Net kâr</span>
              <span
                className={
                  data.net_profit_kurus < 0
                    ? "report-big money tone-text-danger"
                    : "report-big money"
                }
              >
                {formatMoney(data.net_profit_kurus)}
              </span>
              <span className="muted">Vergi ve amortisman dahil değil.</span>
            </div>
            <dl className="report-pairs">
              {(
                [
                  ["Satış (KDV hariç, indirim düşülmüş)", data.net_sales_kurus],
                  ["Ürün maliyeti", -data.cost_kurus],
                  ["Fire ve sayım farkı", -data.waste_kurus],
                  ["Giderler", -data.expense_kurus],
                ] as const
              ).map(([label, amount]) => (
                <div key={label} className="report-pair">
                  <dt>{label}</dt>
                  <dd className="money">{formatMoney(amount)}</dd>
                </div>
              ))}
            </dl>
          </div>
          {data.missing_cost_count > 0 ? (
            <p className="report-strip tone-warn">{missingCostText(data.missing_cost_count)}</p>
          ) : null}
          <ReportTable
            header={["Ürün", "Adet", "Satış", "Maliyet", "Kâr", "Marj"]}
            wide
            emptyText="Bu aralıkta satış yok."
            rows={data.products.map((product) => (
              <tr key={product.product_id}>
                <td>{product.name}</td>
                <td className="num">{product.quantity}</td>
                <td className="money">{formatMoney(product.sales_kurus)}</td>
                <td className="money">
                  {product.is_cost_missing ? "—" : formatMoney(product.cost_kurus)}
                </td>
                <td
                  className={
                    !product.is_cost_missing && product.profit_kurus < 0
                      ? "money strong tone-text-danger"
                      : "money strong"
                  }
                >
                  {product.is_cost_missing ? "—" : formatMoney(product.profit_kurus)}
                </td>
                <td className="num">{marginText(product)}</td>
              </tr>
            ))}
          />
        </>
      ) : null}
    </div>
  );
}
