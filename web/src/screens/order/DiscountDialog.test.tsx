import { beforeEach, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import type { StaffRole } from "../../api/types";
import { resetStore, setState } from "../../store/core";
import { orderDetails } from "./fakeCore";
import { DiscountDialog } from "./DiscountDialog";

function shown(role: StaffRole, discountPercent = 0): string {
  setState({
    staff: { id: 3, name: "Ece", role, default_pins: false },
    pinLocked: false,
    screen: "order",
    order: orderDetails(7, [], { remaining_kurus: 1250, discount_percent: discountPercent }),
  });
  return renderToStaticMarkup(<DiscountDialog onClose={() => undefined} />);
}

function buttonTexts(html: string): string[] {
  return [...html.matchAll(/<button[^>]*>(.*?)<\/button>/g)].map(([, inner]) =>
    inner.replace(/<[^>]*>/g, "").trim(),
  );
}

beforeEach(() => resetStore(0));

describe("the discount dialog as it opens", () => {
  it.each([
    ["ADMIN", false],
    ["CASHIER", true],
    ["WAITER", true],
  ] as const)("for a %s asks for the manager PIN: %s", (role, asked) => {
    expect(shown(role).includes("Yönetici PIN")).toBe(asked);
  });

  it("opens an order without a percent in amount mode, its button disabled", () => {
    const html = shown("ADMIN");
    expect(html).toContain("Kalan 12,50 ₺");
    expect(html).toContain("İndirim tutarı (TL)");
    expect(html).toContain('placeholder="0,00"');
    expect(buttonTexts(html)).not.toContain("%10");
    expect(html).toMatch(/<button type="submit"[^>]*disabled=""[^>]*>İndirimi uygula<\/button>/);
  });

  it("opens an order with a percent discount in percent mode with the quick values", () => {
    const html = shown("ADMIN", 10);
    expect(html).toContain("İndirim oranı, sonradan eklenen ürünlere de uygulanır");
    expect(html).toContain('placeholder="10"');
    expect(buttonTexts(html)).toEqual(
      expect.arrayContaining(["Tutar (₺)", "Yüzde (%)", "%5", "%10", "%15", "%20", "%50"]),
    );
  });
});
