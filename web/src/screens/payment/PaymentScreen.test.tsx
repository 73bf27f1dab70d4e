import { beforeEach, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { resetStore, setState } from "../../store/core";
import { item, orderDetails } from "../order/fakeCore";
import { PaymentScreen } from "./PaymentScreen";

interface Button {
  label: string;
  disabled: boolean;
  title: string | null;
  pressed: string | null;
}

// The buttons of the rendered screen, in document order, with their visible text.
function buttons(): Button[] {
  const html = renderToStaticMarkup(<PaymentScreen />);
  return [...html.matchAll(/<button([^>]*)>(.*?)<\/button>/g)].map(([, attributes, inner]) => ({
    label: inner.replace(/<[^>]*>/g, "").trim(),
    disabled: /\sdisabled=""/.test(attributes),
    title: /title="([^"]*)"/.exec(attributes)?.[1] ?? null,
    pressed: /aria-pressed="([^"]*)"/.exec(attributes)?.[1] ?? null,
  }));
}

function showOrder(customerId: number | null, remainingKurus: number) {
  setState({
    staff: { id: 3, name: "Ece", role: "CASHIER", default_pins: false },
    pinLocked: false,
    screen: "order",
    paymentOpen: true,
    order: orderDetails(7, [item({ line_total_kurus: 9_000, status: "SENT_TO_KITCHEN" })], {
      remaining_kurus: remainingKurus,
      total_kurus: 9_000,
      customer_id: customerId,
    }),
  });
}

beforeEach(() => resetStore(0));

describe("the row under the amount", () => {
  it("puts the account, the gift card and the tip in that order, before the three methods", () => {
    showOrder(12, 9_000);
    const labels = buttons().map((b) => b.label);
    const row = ["Veresiye", "Hediye kartı", "Bahşiş", "Nakit", "Kredi kartı", "Yemek kartı"];
    const at = labels.indexOf("Veresiye");
    expect(at).toBeGreaterThan(-1);
    expect(labels.slice(at)).toEqual(row);
  });

  it.each([
    ["with a customer", 12, 9_000, "Veresiye", null, false],
    [
      "without a customer",
      null,
      9_000,
      "Veresiye (müşteri seç)",
      "Önce adisyonda müşteri seç",
      true,
    ],
    ["with nothing left to pay", 12, 0, "Veresiye", null, true],
  ])("the account button %s", (_name, customer, remaining, label, title, disabled) => {
    showOrder(customer, remaining);
    const account = buttons().find((b) => b.label.startsWith("Veresiye"));
    expect(account).toEqual({ label, title, disabled, pressed: null });
  });

  it("the two panel buttons start released and enabled, with no panel open", () => {
    showOrder(null, 9_000);
    const html = renderToStaticMarkup(<PaymentScreen />);
    for (const label of ["Hediye kartı", "Bahşiş"]) {
      const button = buttons().find((b) => b.label === label);
      expect(button).toMatchObject({ disabled: false, pressed: "false" });
    }
    expect(html).not.toContain("Hediye kartı kodu");
    expect(html).not.toContain("Bahşiş tutarı");
  });
});
