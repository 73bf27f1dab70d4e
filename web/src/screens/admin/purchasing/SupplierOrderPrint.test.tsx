import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { SupplierOrderSheet } from "./SupplierOrderPrint";
import type { SupplierOrder } from "./purchasingLogic";

const order: SupplierOrder = {
  id: 12,
  supplier_id: 3,
  supplier_name: "<b>x</b>",
  supplier_phone: "0212 555 00 00",
  note: "",
  status: "OPEN",
  created_at: 1_767_000_000,
  purchase_id: null,
  lines: [
    { item_kind: "INGREDIENT", item_id: 1, name: "Süt <script>", unit: "ml", qty: 5000 },
    { item_kind: "PRODUCT", item_id: 2, name: "Su", unit: "adet", qty: 24 },
  ],
};

function cells(html: string): string[] {
  return [...html.matchAll(/<td>(.*?)<\/td>/g)].map((match) => match[1]);
}

describe("the printed supplier order", () => {
  it("writes names from the data as text, never as markup", () => {
    const html = renderToStaticMarkup(<SupplierOrderSheet order={order} businessName="" />);
    expect(html).toContain("Tedarikçi: &lt;b&gt;x&lt;/b&gt; 0212 555 00 00");
    expect(html).not.toContain("<b>");
    expect(html).not.toContain("<script>");
    expect(cells(html)).toEqual(["Süt &lt;script&gt;", "5000 ml", "Su", "24 adet"]);
  });

  it.each([
    ["", "Sipariş"],
    ["  ", "Sipariş"],
    ["Kadıköy Kahve", "Kadıköy Kahve"],
  ])("the business name %j heads it as %s", (name, heading) => {
    const html = renderToStaticMarkup(<SupplierOrderSheet order={order} businessName={name} />);
    expect(html).toContain(`<h1>${heading}</h1>`);
    expect(html).toContain("Sipariş #12 · ");
  });

  it("adds the note only when the order has one", () => {
    const without = renderToStaticMarkup(<SupplierOrderSheet order={order} businessName="" />);
    expect(without).not.toContain("Not:");
    const withNote = renderToStaticMarkup(
      <SupplierOrderSheet order={{ ...order, note: "kapıya" }} businessName="" />,
    );
    expect(withNote).toContain("<p>Not: kapıya</p>");
  });
});
