import { beforeEach, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { resetStore, setState } from "../../store/core";
import { formatTime } from "../../format";
import { CallList, QrRequestList, ReadyList } from "./LiveStrips";
import type { GuestRequest, IncomingCall, ReadyTicket } from "./stripLogic";

const NOW_S = 1_800_000_000;

// The visible text of the markup: its texts joined as the page shows them.
function text(html: string): string {
  return html.replace(/<[^>]*>/g, "");
}

function buttons(html: string): string[] {
  return [...html.matchAll(/<button[^>]*>(.*?)<\/button>/g)].map(([, inner]) =>
    inner.replace(/<[^>]*>/g, ""),
  );
}

const ignore = () => undefined;

beforeEach(() => {
  resetStore(NOW_S * 1000);
  setState({ now: NOW_S * 1000 });
});

describe("the guest request strip", () => {
  const request = (change: Partial<GuestRequest>): GuestRequest => ({
    id: 1,
    table_id: 4,
    table_name: "Masa 4",
    kind: "ORDER",
    note: null,
    items: [],
    item_details: [],
    total: 0,
    created_at: NOW_S - 120,
    ...change,
  });

  it("shows nothing without requests", () => {
    expect(renderToStaticMarkup(<QrRequestList rows={[]} onAnswer={ignore} />)).toBe("");
  });

  it("reads an order with its lines, options, total and note, and a call for the waiter", () => {
    const html = renderToStaticMarkup(
      <QrRequestList
        rows={[
          request({
            items: [
              { quantity: 2, name: "Çay" },
              { quantity: 1, name: "Latte" },
            ],
            item_details: [
              { quantity: 2, name: "Çay", options: [], line_total: 3000 },
              { quantity: 1, name: "Latte", options: ["Yulaf Sütü", "Büyük"], line_total: 23000 },
            ],
            total: 26000,
            note: "şekersiz",
          }),
          request({ id: 2, kind: "WAITER", table_name: "Bahçe 1" }),
        ]}
        onAnswer={ignore}
      />,
    );
    expect(html).toContain('aria-label="Masa istekleri"');
    expect(text(html)).toContain("Masa 4 sipariş verdi · 2 dk");
    // Each line on its own, the total after them, all before the answers.
    const lines = [...html.matchAll(/<p class="strip-(?:line|total)[^"]*">(.*?)<\/p>/g)].map(
      ([, inner]) => inner,
    );
    expect(lines).toEqual([
      "2× Çay · 30,00 ₺",
      "1× Latte (Yulaf Sütü, Büyük) · 230,00 ₺",
      "Toplam 260,00 ₺",
    ]);
    expect(html.indexOf("Toplam")).toBeLessThan(html.indexOf("Onayla"));
    expect(html).toContain('<p class="strip-warn">şekersiz</p>');
    expect(text(html)).toContain("Bahçe 1 garson çağırıyor · 2 dk");
    expect(buttons(html)).toEqual(["Reddet", "Onayla", "İlgilenildi"]);
    // One list item per request, so that each is told apart with its own buttons.
    expect(html.match(/<li\b/g)).toHaveLength(2);
  });
});

describe("the ready strip", () => {
  const ticket: ReadyTicket = {
    ticket_id: 8,
    order_id: 3,
    place_label: "Gel-Al",
    printer_target: "BAR",
    done_at: NOW_S - 180,
    call_no: 12,
    order_type: "TAKEAWAY",
    table_id: null,
  };

  it("reads the call number, the place, what is ready and since when", () => {
    const html = renderToStaticMarkup(<ReadyList rows={[ticket]} onPick={ignore} />);
    expect(html).toContain('aria-label="Hazır siparişler"');
    expect(text(html)).toContain("#12 Gel-Al içecekleri hazır · 3 dk önce");
    expect(buttons(html)).toEqual(["Aldım"]);
  });
});

describe("the incoming call strip", () => {
  const call = (change: Partial<IncomingCall>): IncomingCall => ({
    id: 5,
    phone: "5321112233",
    created_at: NOW_S - 30,
    customer: null,
    ...change,
  });

  it("tells a caller that is no customer", () => {
    const html = renderToStaticMarkup(
      <CallList rows={[call({})]} onDismiss={ignore} onDelivery={ignore} />,
    );
    expect(html).toContain('aria-label="Gelen aramalar"');
    expect(text(html)).toContain(`Arıyor: 05321112233 · ${formatTime(NOW_S - 30)}`);
    expect(text(html)).toContain("Kayıtlı müşteri değil");
    expect(text(html)).not.toContain("Son sipariş");
    expect(buttons(html)).toEqual(["Kapat", "Paket aç"]);
  });

  it("names a known caller with the address, the note and the last order", () => {
    const html = renderToStaticMarkup(
      <CallList
        rows={[
          call({
            customer: { name: "Defne", address: "Nar Sk. 5", note: "zil bozuk" },
            last_order: { id: 9, closed_at: NOW_S - 3600, summary: "2× Lahmacun" },
          }),
        ]}
        onDismiss={ignore}
        onDelivery={ignore}
      />,
    );
    expect(text(html)).toContain("Defne · Nar Sk. 5 · zil bozuk");
    expect(html).toContain('<span class="strip-warn"> · zil bozuk</span>');
    expect(text(html)).toContain("Son sipariş: 2× Lahmacun");
    expect(text(html)).not.toContain("Kayıtlı müşteri değil");
  });
});
