// The insights tab ("Analiz"): the menu analysis in four groups, the busy-hours map by weekday
// and hour, the forecast of the next seven days and the kitchen's preparation times. Each section
// loads on its own and shows once its answer is there.

import { formatMoney, weekdayShort } from "../../format";
import { useReportList } from "./useReportList";
import { DatePresets, Section, useDateRange } from "../../ui";
import {
  forecastDayLabel,
  HEAT_LEGEND_FRACTIONS,
  heatmapHours,
  heatmapPeak,
  heatOpacity,
  menuGroups,
  menuHint,
  secondsAsMinutes,
  type HeatCell,
  type MenuItem,
} from "./analysisLogic";
import { ReportTable } from "./parts";

interface Forecast {
  days: { date: string; weekday: number; orders: number; sales_kurus: number; weeks: number }[];
  tomorrow_products: { name: string; expected: number }[];
}

interface PrepTimes {
  stations: {
    station: string;
    tickets: number;
    average_seconds: number;
    longest_seconds: number;
  }[];
  products: { product_name: string; average_seconds: number }[];
}

const NO_PAYLOAD = {};

export function InsightsTab() {
  const [range, setRange] = useDateRange(29);
  const menu = useReportList<{ items: MenuItem[] }>("menu_engineering", range).data;
  const heat = useReportList<{ grid: HeatCell[][] }>("heatmap", range).data;
  const forecast = useReportList<Forecast>("forecast", NO_PAYLOAD).data;
  const prep = useReportList<PrepTimes>("prep_times", range).data;

  return (
    <div className="report-tab">
      <DatePresets range={range} onChange={setRange} />
      {menu ? (
        <Section title="Menü analizi" hint={menuHint(menu.items)}>
          {menu.items.length === 0 ? (
            <p className="muted">Bu aralıkta satış yok.</p>
          ) : (
            <div className="menu-groups">
              {menuGroups(menu.items).map(({ group, items }) => (
                <div key={group.cls} className="card menu-group">
                  <h3 className={`menu-group-title tone-text-${group.tone}`}>
                    {group.title} <span className="muted num">{items.length}</span>
                  </h3>
                  <p className="muted report-small">{group.hint}</p>
                  {items.map((item) => (
                    <div key={item.product_id} className="menu-item">
                      <span className="menu-item-name">{item.name}</span>
                      <span className="muted report-small">
                        {item.sold} adet · kâr{" "}
                        {item.has_cost ? formatMoney(item.unit_margin_kurus) : "?"}
                      </span>
                    </div>
                  ))}
                </div>
              ))}
            </div>
          )}
        </Section>
      ) : null}

      {heat ? <HeatMap grid={heat.grid} /> : null}

      {forecast ? (
        <Section
          title="Önümüzdeki 7 gün tahmini"
          hint="Son 4 haftanın aynı gününün ortalaması; yakın hafta daha ağır sayılır. Personel ve mal planı içindir."
        >
          <ReportTable
            header={["Gün", "Adisyon", "Ciro"]}
            rows={forecast.days.map((day) => (
              <tr key={day.date}>
                <td>
                  {forecastDayLabel(day.weekday, day.date)}
                  {day.weeks === 0 ? <small className="muted"> veri yok</small> : null}
                </td>
                <td className="num">{day.orders}</td>
                <td className="money strong">{formatMoney(day.sales_kurus)}</td>
              </tr>
            ))}
          />
          {forecast.tomorrow_products.length > 0 ? (
            <p className="muted">
              Yarın beklenen:{" "}
              {forecast.tomorrow_products.map((p) => `${p.name} ${p.expected}`).join(" · ")}
            </p>
          ) : null}
        </Section>
      ) : null}

      {prep ? (
        <Section
          title="Hazırlık süresi"
          hint="Fişin mutfağa düşmesinden hazır işaretlenmesine kadar."
        >
          <div className="card report-list">
            {prep.stations.length === 0 ? (
              <p className="muted report-empty">Bu aralıkta kapanan fiş yok.</p>
            ) : (
              prep.stations.map((station) => (
                <div key={station.station} className="report-row">
                  <span className="strong">{station.station}</span>
                  <span className="muted">{station.tickets} fiş</span>
                  <span>ortalama {secondsAsMinutes(station.average_seconds)}</span>
                  <span className="muted">en uzun {secondsAsMinutes(station.longest_seconds)}</span>
                </div>
              ))
            )}
          </div>
          {prep.products.length > 0 ? (
            <p className="muted">
              En yavaş:{" "}
              {prep.products
                .slice(0, 5)
                .map((p) => `${p.product_name} ${secondsAsMinutes(p.average_seconds)}`)
                .join(" · ")}
            </p>
          ) : null}
        </Section>
      ) : null}
    </div>
  );
}

function HeatMap({ grid }: { grid: HeatCell[][] }) {
  const hours = heatmapHours(grid);
  const peak = heatmapPeak(grid);
  if (hours.length === 0) {
    return (
      <Section title="Yoğunluk haritası">
        <p className="muted">Bu aralıkta adisyon yok.</p>
      </Section>
    );
  }
  return (
    <Section
      title="Yoğunluk haritası"
      hint="Adisyonun açıldığı gün ve saat. Koyu hücre en yoğun saattir; üzerine gelince sayı görünür."
    >
      {/* The map is wider than a phone: it scrolls sideways, by keyboard too once focused. */}
      <div
        className="card report-scroll heat-card"
        tabIndex={0}
        role="region"
        aria-label="Yoğunluk haritası"
      >
        <table className="heat-table">
          <thead>
            <tr>
              <th />
              {hours.map((hour) => (
                <th key={hour} className="num">
                  {hour}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {grid.map((row, weekday) => {
              const day = weekdayShort[weekday] ?? "";
              return (
                <tr key={weekday}>
                  <th scope="row">{day}</th>
                  {hours.map((hour) => {
                    const cell = row[hour] ?? { orders: 0, sales_kurus: 0 };
                    return (
                      <td key={hour}>
                        <span
                          className={cell.orders > 0 ? "heat-cell busy" : "heat-cell"}
                          style={
                            cell.orders > 0
                              ? { opacity: heatOpacity(cell.orders, peak) }
                              : undefined
                          }
                          title={`${day} ${hour}:00 · ${cell.orders} adisyon · ${formatMoney(cell.sales_kurus)}`}
                          role="img"
                          aria-label={`${day} saat ${hour}: ${cell.orders} adisyon`}
                        />
                      </td>
                    );
                  })}
                </tr>
              );
            })}
          </tbody>
        </table>
        <div className="heat-legend muted report-small">
          <span>Az</span>
          {HEAT_LEGEND_FRACTIONS.map((fraction) => (
            <span
              key={fraction}
              className="heat-cell busy"
              style={{ opacity: heatOpacity(fraction * peak, peak) }}
            />
          ))}
          <span>Çok (en yoğun hücre {peak} adisyon)</span>
        </div>
      </div>
    </Section>
  );
}
