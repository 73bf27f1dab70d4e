import { beforeEach, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import type { Payment } from "../../api/types";
import { resetStore, setState } from "../../store/core";
import { orderDetails } from "../order/fakeCore";
import { FigureRow, PaymentMethodBreakdown, ReportTable, TakingsCard, type Takings } from "./parts";
import { PaymentPanel } from "./PaymentPanel";
import { ReportsScreen } from "./ReportsScreen";

const text = (html: string) => html.replace(/<[^>]*>/g, " ").replace(/\s+/g, " ");

beforeEach(() => {
  resetStore(0);
  setState({ staff: { id: 2, name: "Can", role: "CASHIER", default_pins: false } });
});

describe("the reports frame", () => {
  it("shows the heading and the eight tabs with the day end pressed", () => {
    const html = renderToStaticMarkup(<ReportsScreen />);
    expect(html).toContain("<h1");
    const tabs = [...html.matchAll(/<button[^>]*aria-pressed="(\w+)"[^>]*>([^<]*)<\/button>/g)].map(
      ([, pressed, label]) => [label, pressed],
    );
    expect(tabs.slice(0, 8)).toEqual([
      ["Gün sonu", "true"],
      ["Dönem", "false"],
      ["Kâr", "false"],
      ["Analiz", "false"],
      ["Kayıp ve uyarı", "false"],
      ["Personel", "false"],
      ["Belgeler", "false"],
      ["Şubeler", "false"],
    ]);
    expect(html).toContain('aria-label="Rapor günü"');
  });
});

describe("the breakdown and the figures", () => {
  it("draws one empty slice and four legend columns with Diğer", () => {
    const empty = renderToStaticMarkup(<PaymentMethodBreakdown cash={0} card={0} mealCard={0} />);
    expect(empty.match(/breakdown-slice/g)).toHaveLength(1);
    expect(empty).not.toContain("four");
    const other = renderToStaticMarkup(
      <PaymentMethodBreakdown cash={1_000} card={0} mealCard={0} giftCard={1_000} />,
    );
    expect(other).toContain("breakdown-legend four");
    expect(text(other)).toContain("Diğer: Hediye kartı 10,00 ₺");
    expect(other).toContain('title="Nakit 10,00 ₺ · %50"');
  });

  it("mutes the figures at 0", () => {
    const html = renderToStaticMarkup(
      <FigureRow
        figures={[
          ["İade", 0],
          ["İndirim", 150],
        ]}
      />,
    );
    expect(html).toContain('<span class="money muted">0,00 ₺</span>');
    expect(html).toContain('<span class="money">1,50 ₺</span>');
  });
});

describe("a report's table", () => {
  const header = ["Personel", "İptal", "İkram"];
  const row = (name: string) => (
    <tr key={name}>
      <td>{name}</td>
      <td>1</td>
      <td>2</td>
    </tr>
  );

  it.each([
    // wide, rows, empty text, the body expected
    [false, [row("Ada")], "Kayıt yok.", "<tr><td>Ada</td><td>1</td><td>2</td></tr>"],
    [true, [], "Kayıt yok.", '<tr><td colSpan="3" class="report-empty-cell">Kayıt yok.</td></tr>'],
    [false, [], undefined, ""],
  ])("wide %s with %# rows shows its body", (wide, rows, emptyText, body) => {
    const html = renderToStaticMarkup(
      <ReportTable header={header} wide={wide} rows={rows} emptyText={emptyText} />,
    );
    const table = wide ? "report-table wide" : "report-table";
    expect(html).toBe(
      `<div class="card report-scroll"><table class="${table}"><thead><tr>` +
        "<th>Personel</th><th>İptal</th><th>İkram</th></tr></thead>" +
        `<tbody>${body}</tbody></table></div>`,
    );
  });
});

describe("the turnover card", () => {
  const takings = (patch: Partial<Takings>): Takings => ({
    total_kurus: 0,
    closed_order_count: 0,
    average_ticket_kurus: 0,
    cash_kurus: 0,
    card_kurus: 0,
    meal_card_kurus: 0,
    ...patch,
  });

  it.each([
    [
      "Günlük ciro",
      takings({
        total_kurus: 12_345,
        closed_order_count: 3,
        average_ticket_kurus: 4_115,
        cash_kurus: 12_345,
      }),
      "Günlük ciro 123,45 ₺ 3 adisyon, ortalama 41,15 ₺",
    ],
    [
      "Dönem cirosu",
      takings({
        total_kurus: 90_000,
        closed_order_count: 12,
        average_ticket_kurus: 7_500,
        card_kurus: 60_000,
        online_kurus: 30_000,
      }),
      "Dönem cirosu 900,00 ₺ 12 adisyon, ortalama 75,00 ₺",
    ],
  ])(
    "%s: the total, the orders with their average, then the methods and figures",
    (title, shown, head) => {
      const html = renderToStaticMarkup(
        <TakingsCard
          title={title}
          takings={shown}
          figures={[
            ["İade", 250],
            ["İkram", 0],
          ]}
        />,
      );
      expect(html.startsWith('<div class="card report-summary">')).toBe(true);
      expect(text(html).trim().startsWith(head)).toBe(true);
      expect(html).toContain('<span class="report-big money">');
      const breakdown = renderToStaticMarkup(
        <PaymentMethodBreakdown
          cash={shown.cash_kurus}
          card={shown.card_kurus}
          mealCard={shown.meal_card_kurus}
          online={shown.online_kurus}
        />,
      );
      expect(html).toContain(breakdown);
      expect(html.indexOf(breakdown)).toBeLessThan(html.indexOf("figure-row"));
      expect(html).toContain('<span class="money">2,50 ₺</span>');
      expect(html).toContain('<span class="money muted">0,00 ₺</span>');
    },
  );
});

describe("the payment panel", () => {
  const pay = (id: number, method: Payment["method"], amount: number, refunded = 0): Payment => ({
    id,
    order_id: 7,
    amount_kurus: amount,
    method,
    created_at: 0,
    paid_item_ids: [],
    staff_id: 2,
    tendered_kurus: amount,
    change_kurus: 0,
    refunded_kurus: refunded,
  });

  it("lists each payment with its refund and the buttons it allows", () => {
    const details = orderDetails(7);
    details.payments = [
      pay(1, "CARD", 5_000),
      pay(2, "CASH", 3_000, 150),
      pay(3, "GIFT_CARD", 1_000, 1_000),
    ];
    const html = renderToStaticMarkup(<PaymentPanel details={details} onChanged={() => {}} />);
    const rows = html.split('class="payment-row"').slice(1).map(text);
    expect(rows[0]).toContain("Kredi Kartı 50,00 ₺");
    expect(rows[0]).toContain("Yöntemi Düzelt");
    expect(rows[0]).toContain("İade Et");
    expect(rows[1]).toContain("İade 1,50 ₺");
    expect(rows[1]).not.toContain("Yöntemi Düzelt");
    expect(rows[1]).toContain("İade Et");
    expect(rows[2]).not.toContain("İade Et");
  });
});
