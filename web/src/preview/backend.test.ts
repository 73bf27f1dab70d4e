import { describe, expect, it } from "vitest";
import {
  createPreviewBackend,
  MODULES_NOT_IN_PREVIEW_TEXT,
  NOT_IN_PREVIEW_TEXT,
  UNKNOWN_COMMAND_TEXT,
} from "./backend";

// A fixed clock at 2026-03-10 12:00 UTC unless a test moves it.
function preview(start = 1_773_144_000) {
  const clock = { now: start };
  const call = createPreviewBackend({ nowSeconds: () => clock.now });
  const run = <T = any>(command: string, args: Record<string, unknown> = {}) =>
    call(command, args) as T;
  const failure = (command: string, args: Record<string, unknown> = {}) => {
    try {
      call(command, args);
    } catch (error) {
      return (error as Error).message;
    }
    return null;
  };
  return { run, failure, clock };
}

const product = (p: ReturnType<typeof preview>, name: string) =>
  p
    .run<any[]>("get_menu")
    .flatMap((c) => c.products)
    .find((x) => x.name === name);

describe("the preview's seed", () => {
  it("holds three zones of tables placed on the map by their place in the zone", () => {
    const zones = preview().run<any[]>("get_zones_with_tables");
    expect(zones.map((z) => [z.name, z.tables.length])).toEqual([
      ["Salon", 8],
      ["Bahçe", 5],
      ["Teras", 3],
    ]);
    const fifth = zones[0].tables[4];
    expect([fifth.id, fifth.name, fifth.capacity, fifth.pos_x, fifth.pos_y]).toEqual([
      5,
      "Masa 5",
      4,
      72,
      248,
    ]);
    expect(zones[2].tables.map((t: any) => t.id)).toEqual([14, 15, 16]);
    expect(
      zones
        .flatMap((z) => z.tables)
        .every((t: any) => t.status === "EMPTY" && t.open_order_id === null),
    ).toBe(true);
  });

  it("offers the menu by category order and the coffee groups on both coffee categories", () => {
    const p = preview();
    const menu = p.run<any[]>("get_menu");
    expect(menu.map((c) => c.name)).toEqual([
      "Sıcak Kahveler",
      "Soğuk Kahveler",
      "Tatlılar",
      "Atıştırmalık",
      "Soğuk İçecekler",
    ]);
    expect(product(p, "Su")).toMatchObject({ id: 17, price_kurus: 3000, vat_rate: 20 });
    expect(
      p.run<any[]>("get_modifiers_for_category", { category_id: 2 }).map((g) => g.name),
    ).toEqual(["Boyut", "Süt Tercihi", "Ekstralar", "Buz / Şeker"]);
    expect(p.run<any[]>("get_modifiers_for_category", { category_id: 3 })).toEqual([]);
  });
});

describe("logging in", () => {
  it.each([
    ["6071", { id: 1, name: "Yönetici", role: "ADMIN", default_pins: true }],
    ["8096", { id: 2, name: "Kasiyer Elif", role: "CASHIER", default_pins: false }],
    ["9052", { id: 3, name: "Garson Mert", role: "WAITER", default_pins: false }],
  ])("with %s", (pin, login) => {
    expect(preview().run("verify_pin", { pin_code: pin })).toEqual(login);
  });

  it.each([
    ["123", "PIN 4 haneli sayı olmalı"],
    ["12a4", "PIN 4 haneli sayı olmalı"],
    ["1234", "PIN hatalı"],
  ])("refuses %s with %s", (pin, text) => {
    expect(preview().failure("verify_pin", { pin_code: pin })).toBe(text);
  });
});

describe("an order in the preview", () => {
  it("runs out of milk on the second Latte: the one recipe uses all 180 ml", () => {
    const p = preview();
    const order = p.run("open_or_get_order", { table_id: 1, staff_id: 3 }).order;
    p.run("add_order_item", { order_id: order.id, product_id: 3, quantity: 1 });
    expect(p.failure("add_order_item", { order_id: order.id, product_id: 3, quantity: 1 })).toBe(
      "Süt stoğu yetersiz",
    );
    expect(p.run("get_order", { order_id: order.id }).items).toHaveLength(1);
  });

  it("sends a Su line as one BAR ticket printed to the spool", () => {
    const p = preview();
    const order = p.run("open_or_get_order", { table_id: 2 }).order;
    p.run("add_order_item", { order_id: order.id, product_id: 17, quantity: 2 });
    const sent = p.run("send_to_kitchen", { order_id: order.id });
    expect(sent.items[0].status).toBe("SENT_TO_KITCHEN");
    const tickets = p.run<any[]>("get_open_kitchen_tickets", { printer_target: null });
    expect(tickets.map((t) => [t.printer_target, t.place_label, t.items[0].quantity])).toEqual([
      ["BAR", "Salon · Masa 2", 2],
    ]);
    const jobs = p.run<any[]>("get_print_jobs", { limit: 10 });
    expect(jobs.map((j) => [j.status, j.error])).toEqual([
      ["PRINTED", "dosyaya yazıldı, gerçek yazıcı tanımlı değil"],
    ]);
    expect(jobs[0].preview.startsWith("ZELVORIN")).toBe(true);
    expect(p.failure("send_to_kitchen", { order_id: order.id })).toBe("gönderilecek ürün yok");
  });

  it("grows an equal pending line and keeps different choices apart", () => {
    const p = preview();
    const id = p.run("open_or_get_order", { table_id: 3 }).order.id;
    p.run("add_order_item", { order_id: id, product_id: 1, quantity: 1 });
    p.run("add_order_item", { order_id: id, product_id: 1, quantity: 2 });
    const last = p.run("add_order_item", {
      order_id: id,
      product_id: 1,
      quantity: 1,
      modifier_ids: [4],
    });
    expect(last.items.map((l: any) => [l.quantity, l.line_total_kurus])).toEqual([
      [3, 33000],
      [1, 14500],
    ]);
    expect(last.order.total_kurus).toBe(47500);
    expect(
      p.failure("add_order_item", {
        order_id: id,
        product_id: 1,
        quantity: 1,
        modifier_ids: [2, 3],
      }),
    ).toBe("bu gruptan tek seçim yapılabilir");
    expect(
      p.failure("add_order_item", { order_id: id, product_id: 9, quantity: 1, modifier_ids: [1] }),
    ).toBe("varyant bu kategoriye ait değil");
  });

  it("closes on a payment that covers it, empties the table and prints the receipt", () => {
    const p = preview();
    p.run("verify_pin", { pin_code: "6071" });
    const id = p.run("open_or_get_order", { table_id: 4, staff_id: 1 }).order.id;
    p.run("add_order_item", { order_id: id, product_id: 2, quantity: 1 });
    expect(
      p.failure("add_payment", { order_id: id, amount_kurus: 13000, method: "CASH", staff_id: 1 }),
    ).toBe("kasa kapalı, önce kasayı aç");
    p.run("open_cash_session", { opening_float_kurus: 10000, staff_id: 1 });
    const outcome = p.run("add_payment", {
      order_id: id,
      amount_kurus: 20000,
      method: "CASH",
      staff_id: 1,
    });
    expect([outcome.order_closed, outcome.change_kurus, outcome.order.order.status]).toEqual([
      true,
      7000,
      "CLOSED",
    ]);
    const table = p.run<any[]>("get_zones_with_tables")[0].tables[3];
    expect([table.status, table.open_order_id]).toEqual(["EMPTY", null]);
    expect(p.run("get_cash_status").expected_cash_kurus).toBe(23000);
    expect(p.run<any[]>("get_print_jobs", { limit: 5 }).map((j) => j.kind)).toContain("RECEIPT");
  });

  it("names takeaway orders by the day's count and refuses a long label", () => {
    const p = preview();
    expect(p.run("create_takeaway_order", {}).order.customer_label).toBe("Gel-Al #1");
    expect(p.run("create_takeaway_order", { customer_label: "  " }).order.customer_label).toBe(
      "Gel-Al #2",
    );
    p.clock.now += 24 * 3600;
    expect(p.run("create_takeaway_order", {}).order.customer_label).toBe("Gel-Al #1");
    expect(p.failure("create_takeaway_order", { customer_label: "x".repeat(41) })).toBe(
      "müşteri etiketi çok uzun",
    );
  });

  it("asks a waiter for an administrator's PIN to void a sent line", () => {
    const p = preview();
    const id = p.run("open_or_get_order", { table_id: 5, staff_id: 3 }).order.id;
    const line = p.run("add_order_item", { order_id: id, product_id: 9, quantity: 1 }).items[0];
    p.run("send_to_kitchen", { order_id: id });
    const args = { item_id: line.id, reason: "yanlış", staff_id: 3 };
    expect(p.failure("void_order_item", args)).toBe(
      "mutfağa giden ürün için yönetici PIN'i gerekli",
    );
    expect(p.failure("void_order_item", { ...args, manager_pin: "8096" })).toBe(
      "yönetici PIN'i gerekli",
    );
    const voided = p.run("void_order_item", { ...args, manager_pin: "6071" });
    expect(voided.items[0].status).toBe("VOID");
    expect(p.run<any[]>("get_open_kitchen_tickets", {})).toEqual([]);
  });
});

describe("what the preview leaves to the program", () => {
  it.each([
    ["customers", []],
    ["qr_requests", []],
    ["ready_list", []],
    ["shift_status", null],
    ["menu_source", null],
  ])("answers the module action %s with %j", (action, answer) => {
    expect(preview().run("module", { action, payload: {} })).toEqual(answer);
  });

  it.each([
    ["module", { action: "settings", payload: {} }, MODULES_NOT_IN_PREVIEW_TEXT],
    ["module", { action: "save_settings", payload: {} }, MODULES_NOT_IN_PREVIEW_TEXT],
    ["restore_backup", {}, NOT_IN_PREVIEW_TEXT],
    ["get_period_csv", {}, NOT_IN_PREVIEW_TEXT],
    ["save_period_csv", {}, NOT_IN_PREVIEW_TEXT],
    ["get_orderz", {}, `${UNKNOWN_COMMAND_TEXT}get_orderz`],
  ])("refuses %s %j", (command, args, text) => {
    expect(preview().failure(command, args)).toBe(text);
  });

  it("reports no LAN server", () => {
    expect(preview().run("get_lan_status")).toEqual({
      running: false,
      port: 8788,
      urls: [],
      message: null,
    });
  });
});

describe("the preview's state", () => {
  it("hands out copies and starts again on every page load", () => {
    const p = preview();
    const zones = p.run<any[]>("get_zones_with_tables");
    zones[0].tables[0].name = "Değişti";
    expect(p.run<any[]>("get_zones_with_tables")[0].tables[0].name).toBe("Masa 1");
    p.run("open_or_get_order", { table_id: 1 });
    expect(p.run<any[]>("get_zones_with_tables")[0].tables[0].status).toBe("OCCUPIED");
    expect(preview().run<any[]>("get_zones_with_tables")[0].tables[0].status).toBe("EMPTY");
  });
});

describe("catalogue edits in the preview", () => {
  it("adds a category and a product that the menu then offers", () => {
    const p = preview();
    const category = p.run("upsert_category", {
      name: " Çaylar ",
      color_hex: "#a1b2c3",
      printer_target: "BAR",
      sort_order: 6,
      staff_id: 1,
    });
    expect(category).toMatchObject({ name: "Çaylar", color_hex: "#A1B2C3" });
    p.run("upsert_product", {
      category_id: category.id,
      name: "Demlik Çay",
      price_kurus: 4000,
      vat_rate: 10,
      is_active: true,
      staff_id: 1,
    });
    const menu = p.run<any[]>("get_menu");
    expect(menu.at(-1).products.map((x: any) => x.name)).toEqual(["Demlik Çay"]);
  });

  it.each([
    [
      "upsert_category",
      { name: "", color_hex: "#000000", printer_target: "BAR", sort_order: 1 },
      "kategori adı boş olamaz",
    ],
    [
      "upsert_category",
      { name: "A", color_hex: "red", printer_target: "BAR", sort_order: 1 },
      "renk #RRGGBB olmalı",
    ],
    [
      "upsert_product",
      { name: "A", category_id: 1, price_kurus: -1, vat_rate: 10 },
      "fiyat negatif olamaz",
    ],
    [
      "upsert_product",
      { name: "A", category_id: 99, price_kurus: 1, vat_rate: 10 },
      "kategori bulunamadı",
    ],
    [
      "upsert_product",
      { name: "A", category_id: 1, price_kurus: 1, vat_rate: 10, staff_id: 3 },
      "yönetim için yetkin yok",
    ],
    ["add_table", { zone_id: 1, name: "Masa 9", capacity: 0 }, "kapasite 1 ile 99 arasında olmalı"],
    ["delete_table", { table_id: 99 }, "masa bulunamadı"],
  ])("refuses %s %j", (command, args, text) => {
    expect(preview().failure(command, args)).toBe(text);
  });

  it("deletes only an empty table without history and places a new one by the map rule", () => {
    const p = preview();
    p.run("open_or_get_order", { table_id: 1 });
    expect(p.failure("delete_table", { table_id: 1 })).toBe("yalnızca boş masa silinebilir");
    const id = p.run<number>("add_table", { zone_id: 3, name: "Masa 4", capacity: 2 });
    const added = p.run<any[]>("get_zones_with_tables")[2].tables.find((t: any) => t.id === id);
    expect([added.pos_x, added.pos_y]).toEqual([612, 80]);
    p.run("delete_table", { table_id: id });
    expect(p.run<any[]>("get_zones_with_tables")[2].tables).toHaveLength(3);
  });
});

describe("staff and printers in the preview", () => {
  it("changes a PIN, which ends the seeded PINs' warning once all three are changed", () => {
    const p = preview();
    expect(
      p.failure("upsert_staff", {
        id: 2,
        name: "Kasiyer Elif",
        role: "CASHIER",
        pin_code: "9052",
        is_active: true,
        staff_id: 1,
      }),
    ).toBe("bu PIN başka personelde kayıtlı");
    for (const [id, pin] of [
      [1, "1111"],
      [2, "2222"],
      [3, "3333"],
    ] as const) {
      const member = p.run<any[]>("get_staff_list", { staff_id: 1 }).find((s) => s.id === id);
      p.run("upsert_staff", { ...member, pin_code: pin, staff_id: 1 });
    }
    expect(p.run("verify_pin", { pin_code: "1111" }).default_pins).toBe(false);
    expect(p.failure("verify_pin", { pin_code: "6071" })).toBe("PIN hatalı");
    expect(p.run<any[]>("get_staff_list", {}).every((s) => !("pin" in s))).toBe(true);
  });

  it.each([
    [
      { id: 1, name: "Yönetici", role: "CASHIER", pin_code: "", is_active: true },
      "son yönetici pasif yapılamaz veya rolü değişemez",
    ],
    [
      { id: null, name: " ", role: "WAITER", pin_code: "4444", is_active: true },
      "personel adı boş olamaz",
    ],
    [
      { id: null, name: "Ada", role: "WAITER", pin_code: "44", is_active: true },
      "PIN 4 haneli sayı olmalı",
    ],
    [
      { id: null, name: "Ada", role: "WAITER", pin_code: "4444", is_active: true, staff_id: 2 },
      "personel kayıtlarına yalnız yönetici erişir",
    ],
  ])("refuses the member %j", (args, text) => {
    const p = preview();
    expect(p.failure("upsert_staff", args)).toBe(text);
    expect(p.run("verify_pin", { pin_code: "6071" }).role).toBe("ADMIN");
  });

  it("prints to a printer that is not the spool as failed and to a switched-off one as skipped", () => {
    const p = preview();
    p.run("upsert_printer", {
      target: "BAR",
      host: "192.168.1.50",
      port: 9100,
      enabled: true,
      staff_id: 1,
    });
    p.run("upsert_printer", {
      target: "KITCHEN",
      host: "spool",
      port: 9100,
      enabled: false,
      staff_id: 1,
    });
    expect(p.run("test_printer", { target: "BAR" })).toMatchObject({
      status: "FAILED",
      error: "yazıcıya ulaşılamadı",
    });
    expect(p.run("test_printer", { target: "KITCHEN" })).toMatchObject({
      status: "SKIPPED",
      error: "yazıcı kapalı",
    });
    expect(p.failure("upsert_printer", { target: "BAR", host: "x", port: 0, enabled: true })).toBe(
      "yazıcı portu geçersiz",
    );
  });
});

describe("the preview's day-end figures", () => {
  it("sum the day's takings by method, the closed orders and what open orders still owe", () => {
    const p = preview();
    p.run("open_cash_session", { opening_float_kurus: 0, staff_id: 1 });
    const payAll = (table: number, product: number, method: string) => {
      const id = p.run("open_or_get_order", { table_id: table, staff_id: 1 }).order.id;
      const order = p.run("add_order_item", {
        order_id: id,
        product_id: product,
        quantity: 2,
      }).order;
      p.run("add_payment", {
        order_id: id,
        amount_kurus: order.remaining_kurus,
        method,
        staff_id: 1,
      });
      return id;
    };
    payAll(1, 1, "CASH");
    payAll(2, 17, "CARD");
    const open = p.run("open_or_get_order", { table_id: 3 }).order.id;
    p.run("add_order_item", { order_id: open, product_id: 18, quantity: 1 });

    const summary = p.run("get_daily_summary", { date_str: null, staff_id: 1 });
    expect(summary).toMatchObject({
      total_kurus: 28000,
      cash_kurus: 22000,
      card_kurus: 6000,
      closed_order_count: 2,
      average_ticket_kurus: 14000,
      open_remaining_kurus: 6000,
      discount_kurus: 0,
    });
    expect(summary.top_products.map((r: any) => r.product_name)).toEqual(["Espresso", "Su"]);
    expect(summary.vat_lines).toEqual([
      { rate: 10, gross_kurus: 22000, vat_kurus: 2000, net_kurus: 20000 },
      { rate: 20, gross_kurus: 6000, vat_kurus: 1000, net_kurus: 5000 },
    ]);
    expect(
      p.run<any[]>("get_closed_orders", { staff_id: 1 }).map((o) => [o.label, o.paid_kurus]),
    ).toEqual([
      ["Salon · Masa 2", 6000],
      ["Salon · Masa 1", 22000],
    ]);
    expect(p.failure("get_daily_summary", { date_str: "2026-13-01" })).toBe(
      "tarih YYYY-AA-GG olmalı",
    );
    expect(p.failure("get_closed_orders", { staff_id: 3 })).toBe("raporlar için yetkin yok");
  });
});

describe("the preview's Z report", () => {
  it("prints the day's figures to the receipt printer's spool", () => {
    const p = preview();
    const job = p.run("print_z_report", { date_str: "2026-03-10", staff_id: 1 });
    expect([job.kind, job.target, job.status]).toEqual(["Z", "RECEIPT", "PRINTED"]);
    expect(job.preview.split("\n").slice(0, 3)).toEqual(["ZELVORIN", "Z RAPORU", "2026-03-10"]);
    expect(p.failure("print_z_report", { staff_id: 3 })).toBe("raporlar için yetkin yok");
  });
});

describe("merging tables in the preview", () => {
  it("folds the source order into the target's, empties the source table and keeps the money", () => {
    const p = preview();
    const a = p.run("open_or_get_order", { table_id: 1 }).order.id;
    const b = p.run("open_or_get_order", { table_id: 2 }).order.id;
    p.run("add_order_item", { order_id: a, product_id: 1, quantity: 1 });
    p.run("add_order_item", { order_id: b, product_id: 17, quantity: 1 });
    p.run("add_payment", { order_id: a, amount_kurus: 5000, method: "CARD" });
    const merged = p.run("merge_tables", { source_table_id: 1, target_table_id: 2 });
    expect([
      merged.order.id,
      merged.order.total_kurus,
      merged.order.paid_kurus,
      merged.items.length,
    ]).toEqual([b, 14000, 5000, 2]);
    expect(p.run("get_order", { order_id: a }).order.status).toBe("CANCELLED");
    expect(p.run<any[]>("get_zones_with_tables")[0].tables[0].status).toBe("EMPTY");
    expect(p.failure("merge_tables", { source_table_id: 1, target_table_id: 2 })).toBe(
      "kaynak masada açık sipariş yok",
    );
    expect(p.failure("merge_tables", { source_table_id: 2, target_table_id: 2 })).toBe(
      "masa kendisine birleştirilemez",
    );
  });
});

// A drawer opened with 10000 by the administrator and, at table 1, an Espresso (VAT 10) and a Su
// (VAT 20) paid with 20000 in cash: 14000 taken, 6000 handed back.
function paidCafe() {
  const p = preview();
  p.run("open_cash_session", { opening_float_kurus: 10000, staff_id: 1 });
  const id = p.run("open_or_get_order", { table_id: 1, staff_id: 1 }).order.id;
  p.run("add_order_item", { order_id: id, product_id: 1, quantity: 1 });
  p.run("add_order_item", { order_id: id, product_id: 17, quantity: 1 });
  const paid = p.run("add_payment", {
    order_id: id,
    amount_kurus: 20000,
    method: "CASH",
    staff_id: 1,
  });
  const open = p.run("open_or_get_order", { table_id: 2, staff_id: 1 }).order.id;
  p.run("add_order_item", { order_id: open, product_id: 2, quantity: 1 });
  const partial = p.run("add_payment", {
    order_id: open,
    amount_kurus: 5000,
    method: "CARD",
    staff_id: 1,
  });
  const expected = () => p.run("get_cash_status").expected_cash_kurus;
  const audits = () => p.run<any[]>("get_audit_logs", { limit: 200 }).length;
  return {
    p,
    orderId: id,
    paymentId: paid.payment.id,
    openPaymentId: partial.payment.id,
    expected,
    audits,
  };
}

describe("refunds", () => {
  const refund = { amount_kurus: 4000, reason: "soğuk geldi", staff_id: 1 };

  it.each([
    [{ reason: "  " }, "gerekçe boş olamaz"],
    [{ reason: "x".repeat(81) }, "gerekçe çok uzun"],
    [{ amount_kurus: 0 }, "iade tutarı en az 1 kuruş olmalı"],
    [{ staff_id: 3 }, "iade için yetkin yok"],
    [{ staff_id: 9 }, "personel bulunamadı"],
    [{ staff_id: 2 }, "iade için yönetici PIN'i gerekli"],
    [{ staff_id: 2, manager_pin: "8096" }, "yönetici PIN'i gerekli"],
    [{ payment_id: 99 }, "ödeme bulunamadı"],
    [{ open: true }, "iade yalnız kapanmış adisyonda yapılır"],
    [{ amount_kurus: 14001 }, "iade kalan tahsilatı aşamaz"],
  ])("refuses %j with %s and changes nothing", (change, text) => {
    const cafe = paidCafe();
    const { open, ...rest } = change as Record<string, unknown>;
    const args = {
      ...refund,
      payment_id: open ? cafe.openPaymentId : cafe.paymentId,
      ...rest,
    };
    const audits = cafe.audits();
    expect(cafe.p.failure("refund_payment", args)).toBe(text);
    expect([cafe.expected(), cafe.audits()]).toEqual([24000, audits]);
    expect(cafe.p.run("get_order", { order_id: cafe.orderId }).payments[0].refunded_kurus).toBe(0);
  });

  it("refuses without an open drawer and beyond the cash in it", () => {
    const cafe = paidCafe();
    cafe.p.run("record_cash_move", {
      kind: "OUT",
      amount_kurus: 20000,
      reason: "banka",
      staff_id: 1,
    });
    expect(
      cafe.p.failure("refund_payment", {
        ...refund,
        amount_kurus: 4001,
        payment_id: cafe.paymentId,
      }),
    ).toBe("kasada bu kadar nakit yok");
    cafe.p.run("close_cash_session", { counted_cash_kurus: 4000, staff_id: 1 });
    expect(cafe.p.failure("refund_payment", { ...refund, payment_id: cafe.paymentId })).toBe(
      "kasa kapalı, önce kasayı aç",
    );
  });

  it("takes the refund out of the drawer, the day's takings and each VAT rate's share", () => {
    const cafe = paidCafe();
    const before = cafe.p.run("get_daily_summary", { staff_id: 1 });
    expect(before.vat_lines).toEqual([
      { rate: 10, gross_kurus: 11000, vat_kurus: 1000, net_kurus: 10000 },
      { rate: 20, gross_kurus: 3000, vat_kurus: 500, net_kurus: 2500 },
    ]);
    const after = cafe.p.run("refund_payment", {
      ...refund,
      payment_id: cafe.paymentId,
      staff_id: 2,
      manager_pin: "6071",
    });
    expect([after.payments[0].refunded_kurus, after.order.paid_kurus]).toEqual([4000, 14000]);
    expect(cafe.expected()).toBe(20000);
    const log = cafe.p.run<any[]>("get_audit_logs", { limit: 1 })[0];
    expect([
      log.action,
      log.amount_kurus,
      log.reason,
      log.staff_name,
      log.approved_by_name,
    ]).toEqual(["PAYMENT_REFUNDED", 4000, "soğuk geldi", "Kasiyer Elif", "Yönetici"]);
    expect([log.detail, log.table_label]).toEqual(["İade: Nakit", "Salon · Masa 1"]);
    const summary = cafe.p.run("get_daily_summary", { staff_id: 1 });
    expect([
      summary.total_kurus,
      summary.cash_kurus,
      summary.card_kurus,
      summary.refund_kurus,
    ]).toEqual([15000, 10000, 5000, 4000]);
    // 4000 shared 11000 : 3000 gives 3143 and the rest 857; their VAT 286 and 143.
    expect(summary.vat_lines).toEqual([
      { rate: 10, gross_kurus: 7857, vat_kurus: 714, net_kurus: 7143 },
      { rate: 20, gross_kurus: 2143, vat_kurus: 357, net_kurus: 1786 },
    ]);
    expect(cafe.p.run<any[]>("get_closed_orders", { staff_id: 1 })[0].refunded_kurus).toBe(4000);
    expect(
      cafe.p.failure("refund_payment", {
        ...refund,
        amount_kurus: 10001,
        payment_id: cafe.paymentId,
      }),
    ).toBe("iade kalan tahsilatı aşamaz");
    cafe.p.run("refund_payment", { ...refund, amount_kurus: 10000, payment_id: cafe.paymentId });
    expect(cafe.expected()).toBe(10000);
  });
});

describe("payment corrections", () => {
  const correction = { method: "CARD", reason: "yanlış tuş", staff_id: 1 };

  it.each([
    [{ method: "CASH" }, "ödeme zaten bu yöntemle kayıtlı"],
    [{ method: "ACCOUNT" }, "veresiye ve hediye kartı düzeltilemez, iade yapıp yeniden tahsil et"],
    [{ method: "KRIPTO" }, "bilinmeyen değer: KRIPTO"],
    [{ reason: "" }, "gerekçe boş olamaz"],
    [{ staff_id: 3 }, "ödeme düzeltme için yetkin yok"],
    [{ staff_id: 2 }, "ödeme düzeltme için yönetici PIN'i gerekli"],
    [{ payment_id: 99 }, "ödeme bulunamadı"],
  ])("refuses %j with %s and changes nothing", (change, text) => {
    const cafe = paidCafe();
    const audits = cafe.audits();
    expect(
      cafe.p.failure("correct_payment", { ...correction, payment_id: cafe.paymentId, ...change }),
    ).toBe(text);
    expect([cafe.expected(), cafe.audits()]).toEqual([24000, audits]);
  });

  it("moves a cash payment to card: it leaves the drawer and the change is gone", () => {
    const cafe = paidCafe();
    const after = cafe.p.run("correct_payment", { ...correction, payment_id: cafe.paymentId });
    expect(after.payments[0]).toMatchObject({
      method: "CARD",
      amount_kurus: 14000,
      tendered_kurus: 14000,
      change_kurus: 0,
    });
    expect(cafe.expected()).toBe(10000);
    const summary = cafe.p.run("get_daily_summary", { staff_id: 1 });
    expect([summary.cash_kurus, summary.card_kurus]).toEqual([0, 19000]);
    const log = cafe.p.run<any[]>("get_audit_logs", { limit: 1 })[0];
    expect([log.action, log.detail, log.amount_kurus]).toEqual([
      "PAYMENT_CORRECTED",
      "Ödeme düzeltildi: Nakit → Kart",
      14000,
    ]);
  });

  it("refuses a refunded payment and one of a closed drawer", () => {
    const cafe = paidCafe();
    cafe.p.run("refund_payment", {
      amount_kurus: 100,
      reason: "eksik",
      staff_id: 1,
      payment_id: cafe.paymentId,
    });
    expect(cafe.p.failure("correct_payment", { ...correction, payment_id: cafe.paymentId })).toBe(
      "iadesi olan ödeme düzeltilemez",
    );
    cafe.p.run("close_cash_session", { counted_cash_kurus: 0, staff_id: 1 });
    cafe.p.run("open_cash_session", { opening_float_kurus: 0, staff_id: 1 });
    expect(
      cafe.p.failure("correct_payment", {
        ...correction,
        payment_id: cafe.openPaymentId,
        method: "CASH",
      }),
    ).toBe(null);
    cafe.p.clock.now += 60;
    cafe.p.run("close_cash_session", { counted_cash_kurus: 0, staff_id: 1 });
    cafe.p.run("open_cash_session", { opening_float_kurus: 0, staff_id: 1 });
    expect(
      cafe.p.failure("correct_payment", {
        ...correction,
        payment_id: cafe.openPaymentId,
        method: "MEAL_CARD",
      }),
    ).toBe("kapanmış kasanın ödemesi düzeltilemez");
  });
});

describe("the period report", () => {
  it.each([
    [{ start_date: "2026-03-10", end_date: "2026-03-09" }, "bitiş tarihi başlangıçtan önce olamaz"],
    [{ start_date: "2026-01-01", end_date: "2027-01-02" }, "en fazla 366 gün seçilebilir"],
    [{ start_date: "2026-02-30", end_date: "2026-03-01" }, "tarih YYYY-AA-GG olmalı"],
    [{ start_date: "2026-03-01", end_date: "2026-03-10", staff_id: 3 }, "raporlar için yetkin yok"],
  ])("refuses %j with %s", (args, text) => {
    expect(preview().failure("get_period_report", args)).toBe(text);
  });

  it("accepts a whole year of 366 days", () => {
    const report = preview().run("get_period_report", {
      start_date: "2026-01-01",
      end_date: "2027-01-01",
    });
    expect([report.days.length, report.days[365].date]).toEqual([366, "2027-01-01"]);
  });

  it("sums each day's takings, the closing hours, the products and VAT less the refunds", () => {
    const cafe = paidCafe();
    // The next day, 09:30 local: a second order closed by card and a refund of the first.
    cafe.p.clock.now += 18 * 3600 + 30 * 60;
    const id = cafe.p.run("create_takeaway_order", { staff_id: 1 }).order.id;
    cafe.p.run("add_order_item", { order_id: id, product_id: 1, quantity: 2 });
    cafe.p.run("add_payment", { order_id: id, amount_kurus: 22000, method: "CARD", staff_id: 1 });
    cafe.p.run("refund_payment", {
      amount_kurus: 4000,
      reason: "soğuk geldi",
      staff_id: 1,
      payment_id: cafe.paymentId,
    });
    const report = cafe.p.run("get_period_report", {
      start_date: "2026-03-09",
      end_date: "2026-03-11",
      staff_id: 2,
    });
    expect(
      report.days.map((d: any) => [
        d.date,
        d.order_count,
        d.total_kurus,
        d.cash_kurus,
        d.card_kurus,
        d.refund_kurus,
      ]),
    ).toEqual([
      ["2026-03-09", 0, 0, 0, 0, 0],
      ["2026-03-10", 1, 19000, 14000, 5000, 0],
      ["2026-03-11", 1, 18000, -4000, 22000, 4000],
    ]);
    expect([report.total_kurus, report.refund_kurus, report.closed_order_count]).toEqual([
      37000, 4000, 2,
    ]);
    expect(report.average_ticket_kurus).toBe(18000);
    expect(report.hours).toEqual([
      { hour: 9, order_count: 1, total_kurus: 22000 },
      { hour: 15, order_count: 1, total_kurus: 14000 },
    ]);
    expect(report.products.map((r: any) => [r.product_name, r.quantity, r.total_kurus])).toEqual([
      ["Espresso", 3, 33000],
      ["Su", 1, 3000],
    ]);
    expect(report.vat_lines).toEqual([
      { rate: 10, gross_kurus: 29857, vat_kurus: 2714, net_kurus: 27143 },
      { rate: 20, gross_kurus: 2143, vat_kurus: 357, net_kurus: 1786 },
    ]);
    expect(
      cafe.p.failure("get_period_csv", { start_date: "2026-03-09", end_date: "2026-03-11" }),
    ).toBe(NOT_IN_PREVIEW_TEXT);
  });
});

describe("the receipt", () => {
  it("carries a VAT row per rate after the total", () => {
    const cafe = paidCafe();
    const receipt = cafe.p
      .run<any[]>("get_print_jobs", { limit: 10 })
      .find((j) => j.kind === "RECEIPT");
    expect(receipt.preview.split("\n").slice(-3)).toEqual([
      "TOPLAM 14000",
      "KDV %10  1000  Matrah  10000",
      "KDV %20  500  Matrah  2500",
    ]);
  });
});

describe("product stock", () => {
  function tracked() {
    const p = preview();
    p.run("set_product_stock", { product_id: 12, track_stock: true, stock_qty: 2, staff_id: 1 });
    return p;
  }

  it.each([
    [{ qty: 0 }, "mal kabul adedi en az 1 olmalı"],
    [{ product_id: 1 }, "önce stok takibini aç"],
    [{ product_id: 999 }, "ürün bulunamadı"],
    [{ staff_id: 3 }, "yönetim için yetkin yok"],
  ])("refuses the receipt %j with %s", (change, text) => {
    const p = tracked();
    expect(
      p.failure("receive_product_stock", { product_id: 12, qty: 5, staff_id: 1, ...change }),
    ).toBe(text);
    expect(product(p, "Cookie").stock_qty).toBe(2);
    expect(p.run("get_stock_moves", { limit: 10 })).toEqual([]);
  });

  it("books a receipt, reverses it once and lists only receipts and reversals", () => {
    const p = tracked();
    const received = p.run("receive_product_stock", { product_id: 12, qty: 5, staff_id: 1 });
    expect(received.stock_qty).toBe(7);
    const [receipt] = p.run<any[]>("get_stock_moves", { limit: 10 });
    expect(receipt).toMatchObject({
      product_id: 12,
      name: "Cookie",
      delta: 5,
      reason: "MAL_KABUL",
    });
    const reversal = p.run("reverse_stock_move", { move_id: receipt.id, staff_id: 1 });
    expect(reversal).toMatchObject({ delta: -5, reason: "TERS", reverses_id: receipt.id });
    expect(product(p, "Cookie").stock_qty).toBe(2);
    expect(
      p.run<any[]>("get_stock_moves", { limit: 10 }).map((m) => [m.reason, m.reversed]),
    ).toEqual([
      ["TERS", false],
      ["MAL_KABUL", true],
    ]);
    expect(p.failure("reverse_stock_move", { move_id: receipt.id })).toBe(
      "bu giriş zaten terslendi",
    );
    expect(p.failure("reverse_stock_move", { move_id: reversal.id })).toBe(
      "yalnız mal kabul terslenebilir",
    );
    expect(p.failure("reverse_stock_move", { move_id: 99 })).toBe("stok hareketi bulunamadı");
    const second = p.run("receive_product_stock", { product_id: 12, qty: 5 });
    p.run("set_product_stock", { product_id: 12, track_stock: true, stock_qty: 4 });
    expect(p.failure("reverse_stock_move", { move_id: 3 })).toBe("stok negatife düşer");
    expect([second.stock_qty, product(p, "Cookie").stock_qty]).toEqual([7, 4]);
    expect(p.run<any[]>("get_stock_moves", { limit: 1 })).toHaveLength(1);
    expect(p.failure("set_product_stock", { product_id: 12, stock_qty: -1 })).toBe(
      "stok negatif olamaz",
    );
  });
});

describe("ingredients and recipes", () => {
  it.each([
    [{ name: " " }, "hammadde adı boş olamaz"],
    [{ unit: "" }, "birim boş olamaz"],
    [{ stock_qty: -1 }, "stok negatif olamaz"],
    [{ id: 9 }, "hammadde bulunamadı"],
    [{ staff_id: 3 }, "yönetim için yetkin yok"],
  ])("refuses the ingredient %j with %s", (change, text) => {
    const p = preview();
    expect(
      p.failure("upsert_ingredient", { name: "Kahve", unit: "g", stock_qty: 500, ...change }),
    ).toBe(text);
    expect(p.run<any[]>("get_ingredients")).toHaveLength(1);
  });

  it("receives milk so that a second Latte can be made, and reverses the receipt", () => {
    const p = preview();
    expect(p.failure("receive_ingredient", { ingredient_id: 1, qty: 0 })).toBe(
      "mal kabul miktarı en az 1 olmalı",
    );
    expect(p.failure("receive_ingredient", { ingredient_id: 5, qty: 1 })).toBe(
      "hammadde bulunamadı",
    );
    expect(p.run("receive_ingredient", { ingredient_id: 1, qty: 180, staff_id: 1 }).stock_qty).toBe(
      360,
    );
    const [move] = p.run<any[]>("get_ingredient_moves", { limit: 5 });
    expect(move).toMatchObject({
      ingredient_id: 1,
      name: "Süt",
      unit: "ml",
      delta: 180,
      reversed: false,
    });
    const order = p.run("open_or_get_order", { table_id: 1 }).order.id;
    p.run("add_order_item", { order_id: order, product_id: 3, quantity: 1 });
    p.run("add_order_item", { order_id: order, product_id: 3, quantity: 1 });
    expect(p.failure("reverse_ingredient_move", { move_id: move.id })).toBe("stok negatife düşer");
    expect(p.failure("reverse_ingredient_move", { move_id: 7 })).toBe(
      "hammadde hareketi bulunamadı",
    );
  });

  it.each([
    [{ lines: null }, "lines gerekli"],
    [{ lines: [[1]] }, "reçete satırı geçersiz"],
    [{ lines: [[1, "az"]] }, "reçete satırı geçersiz"],
    [{ lines: [[1, 0]] }, "reçete miktarı en az 1 olmalı"],
    [{ lines: [[4, 10]] }, "hammadde bulunamadı"],
    [{ product_id: 999 }, "ürün bulunamadı"],
    [{ lines: null, staff_id: 3 }, "lines gerekli"],
    [{ staff_id: 3 }, "yönetim için yetkin yok"],
  ])("refuses the recipe %j with %s and keeps the old one", (change, text) => {
    const p = preview();
    expect(p.failure("set_recipe", { product_id: 3, lines: [[1, 90]], ...change })).toBe(text);
    expect(p.run<any[]>("get_recipe", { product_id: 3 }).map((l) => l.qty)).toEqual([180]);
  });

  it("replaces a recipe, sorted by ingredient name, and draws the new amounts", () => {
    const p = preview();
    const coffee = p.run("upsert_ingredient", { name: "Kahve", unit: "g", stock_qty: 36 });
    expect(coffee).toMatchObject({ id: 2, is_active: true });
    const saved = p.run<any[]>("set_recipe", {
      product_id: 3,
      lines: [
        [1, 90],
        [coffee.id, "18"],
      ],
    });
    expect(saved.map((l) => [l.name, l.unit, l.qty])).toEqual([
      ["Kahve", "g", 18],
      ["Süt", "ml", 90],
    ]);
    const order = p.run("open_or_get_order", { table_id: 1 }).order.id;
    p.run("add_order_item", { order_id: order, product_id: 3, quantity: 2 });
    expect(p.failure("add_order_item", { order_id: order, product_id: 3, quantity: 1 })).toBe(
      "Süt stoğu yetersiz",
    );
    expect(p.run<any[]>("get_ingredients").map((i) => [i.name, i.stock_qty])).toEqual([
      ["Kahve", 0],
      ["Süt", 0],
    ]);
  });
});

describe("minimum stock levels", () => {
  it.each([
    [{ min_qty: -1 }, "kritik sınır negatif olamaz"],
    [{ kind: "DRINK" }, "stok türü geçersiz"],
    [{ id: 9 }, "stok kalemi bulunamadı"],
    [{ kind: "PRODUCT", id: 1 }, "bu üründe stok takibi kapalı"],
    [{ kind: "PRODUCT", id: 999 }, "stok kalemi bulunamadı"],
    [{ staff_id: 3 }, "yönetim için yetkin yok"],
  ])("refuses %j with %s", (change, text) => {
    const p = preview();
    expect(p.failure("set_min_stock", { kind: "INGREDIENT", id: 1, min_qty: 200, ...change })).toBe(
      text,
    );
    expect(p.run<any[]>("get_stock_levels").map((l) => l.min_qty)).toEqual([0]);
  });

  it("marks an item at or below its minimum low and lists low items first", () => {
    const p = preview();
    p.run("set_product_stock", { product_id: 12, track_stock: true, stock_qty: 3 });
    p.run("set_product_stock", { product_id: 10, track_stock: true, stock_qty: 0 });
    expect(p.run<any[]>("get_stock_levels").map((l) => [l.kind, l.name, l.low])).toEqual([
      ["PRODUCT", "Cheesecake", false],
      ["PRODUCT", "Cookie", false],
      ["INGREDIENT", "Süt", false],
    ]);
    expect(p.run("set_min_stock", { kind: "INGREDIENT", id: 1, min_qty: 180 })).toBe(null);
    p.run("set_min_stock", { kind: "PRODUCT", id: 12, min_qty: 2 });
    expect(p.run<any[]>("get_stock_levels").map((l) => [l.name, l.min_qty, l.low])).toEqual([
      ["Süt", 180, true],
      ["Cheesecake", 0, false],
      ["Cookie", 2, false],
    ]);
  });
});

describe("editing modifiers", () => {
  const option = { group_id: 1, name: "Orta Boy", price_delta_kurus: 1000, is_active: true };

  it.each([
    [{ name: "" }, "varyant adı boş olamaz"],
    [{ name: "x".repeat(41) }, "varyant adı çok uzun"],
    [{ price_delta_kurus: 1_000_000_000 }, "varyant fiyatı sınırın dışında"],
    [{ group_id: 9 }, "varyant grubu bulunamadı"],
    [{ id: 99 }, "varyant bulunamadı"],
    [{ id: 1, group_id: 2 }, "varyant başka gruba taşınamaz"],
    [{ staff_id: 3 }, "yönetim için yetkin yok"],
  ])("refuses the option %j with %s", (change, text) => {
    const p = preview();
    expect(p.failure("upsert_modifier", { ...option, ...change })).toBe(text);
    expect(p.run<any[]>("get_modifier_groups").flatMap((g) => g.modifiers)).toHaveLength(6);
  });

  it.each([
    [{ name: " " }, "grup adı boş olamaz"],
    [{ category_ids: [0] }, "kategori geçersiz"],
    [{ category_ids: [3, 3] }, "aynı kategori iki kez seçildi"],
    [{ category_ids: [9] }, "kategori bulunamadı"],
    [{ id: 9 }, "varyant grubu bulunamadı"],
    [{ is_required: true }, "zorunlu grubun bağlı kategoride satışta seçeneği olmalı"],
    [{ staff_id: 3 }, "yönetim için yetkin yok"],
  ])("refuses the group %j with %s", (change, text) => {
    const p = preview();
    const group = { name: "Sos", is_multiple_choice: false, is_required: false, category_ids: [3] };
    expect(p.failure("upsert_modifier_group", { ...group, ...change })).toBe(text);
    expect(p.run<any[]>("get_modifier_groups")).toHaveLength(4);
  });

  it("builds a required group on desserts that keeps one option on sale", () => {
    const p = preview();
    const group = p.run("upsert_modifier_group", {
      name: "Sos",
      is_multiple_choice: false,
      is_required: false,
      category_ids: [4, 3],
    });
    expect([group.id, group.category_ids, group.modifiers]).toEqual([5, [3, 4], []]);
    const sauce = p.run("upsert_modifier", {
      group_id: group.id,
      name: "Çikolata",
      price_delta_kurus: 1500,
      is_active: true,
    });
    expect(sauce).toEqual({
      id: 7,
      group_id: 5,
      name: "Çikolata",
      price_delta_kurus: 1500,
      is_active: true,
    });
    p.run("upsert_modifier_group", { ...group, is_required: true });
    expect(p.failure("upsert_modifier", { ...sauce, is_active: false })).toBe(
      "zorunlu grubun son satıştaki seçeneği kapatılamaz",
    );
    const order = p.run("open_or_get_order", { table_id: 1 }).order.id;
    expect(p.failure("add_order_item", { order_id: order, product_id: 9, quantity: 1 })).toBe(
      "zorunlu varyant seçilmedi",
    );
    const added = p.run("add_order_item", {
      order_id: order,
      product_id: 9,
      quantity: 1,
      modifier_ids: [7],
    });
    expect(added.items[0].line_total_kurus).toBe(25500);
    p.run("upsert_modifier", { ...sauce, name: "Karamel", price_delta_kurus: -500 });
    expect(p.run<any[]>("get_modifiers_for_category", { category_id: 3 })[0].modifiers).toEqual([
      { id: 7, group_id: 5, name: "Karamel", price_delta_kurus: -500 },
    ]);
    expect(p.run<any[]>("get_audit_logs", { limit: 5 }).map((a) => a.action)).toContain(
      "MODIFIER_GROUP_SAVED",
    );
  });
});
