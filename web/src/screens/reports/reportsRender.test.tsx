import { beforeEach, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import type { Payment } from "../../api/types";
import { resetStore, setState } from "../../store/core";
import { orderDetails } from "../order/fakeCore";
import { FigureRow, PaymentMethodBreakdown } from "./parts";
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
