// The preview's simple reports: the VAT rows of an order, the day's summary and the day's closed
// orders, computed from the in-memory café the way the core computes them from its tables.

export interface SoldLine {
  product_id: number;
  product_name: string;
  quantity: number;
  // quantity × (unit price + modifier differences), before the order's discount.
  gross_kurus: number;
  vat_rate: number;
  is_comp: boolean;
  is_void: boolean;
}

export interface VatRow {
  rate: number;
  gross_kurus: number;
  vat_kurus: number;
  net_kurus: number;
}

export interface ProductSalesRow {
  product_id: number;
  product_name: string;
  quantity: number;
  total_kurus: number;
}

// The VAT contained in a gross amount, rounded half up.
export function vatInGross(gross: number, rate: number): number {
  return Math.floor((gross * rate + Math.floor((100 + rate) / 2)) / (100 + rate));
}

// One order's rows: the lines neither void nor comped with something to charge, the discount
// (held between 0 and their total) spread over them in proportion, truncated, the last line
// taking the rest; then the VAT of each line, added up per rate in ascending order.
export function orderVat(lines: readonly SoldLine[], discountKurus: number): VatRow[] {
  const charged = lines.filter((l) => !l.is_void && !l.is_comp && l.gross_kurus > 0);
  const total = charged.reduce((sum, l) => sum + l.gross_kurus, 0);
  const discount = Math.min(Math.max(discountKurus, 0), total);
  const byRate = new Map<number, VatRow>();
  let spread = 0;
  charged.forEach((line, index) => {
    const share =
      index === charged.length - 1
        ? discount - spread
        : Math.floor((discount * line.gross_kurus) / total);
    spread += share;
    const net = line.gross_kurus - share;
    const vat = vatInGross(net, line.vat_rate);
    const row = byRate.get(line.vat_rate) ?? {
      rate: line.vat_rate,
      gross_kurus: 0,
      vat_kurus: 0,
      net_kurus: 0,
    };
    row.gross_kurus += net;
    row.vat_kurus += vat;
    row.net_kurus += net - vat;
    byRate.set(line.vat_rate, row);
  });
  return [...byRate.values()].sort((a, b) => a.rate - b.rate);
}

// A refund's part of each rate of its order, as rows to add (all negative): the refund is shared
// over the order's rates by their gross, each share rounded to the nearest kuruş and the last rate
// taking what is left, and the VAT of each share scaled from its rate's VAT the same way.
export function refundVat(orderRows: readonly VatRow[], amountKurus: number): VatRow[] {
  const total = orderRows.reduce((sum, row) => sum + row.gross_kurus, 0);
  let left = amountKurus;
  return orderRows.map((row, index) => {
    let share = 0;
    if (index === orderRows.length - 1) share = left;
    else if (total !== 0)
      share = Math.floor((row.gross_kurus * amountKurus + Math.floor(total / 2)) / total);
    left -= share;
    const vat =
      row.gross_kurus === 0
        ? 0
        : Math.floor((share * row.vat_kurus + Math.floor(row.gross_kurus / 2)) / row.gross_kurus);
    return { rate: row.rate, gross_kurus: 0 - share, vat_kurus: 0 - vat, net_kurus: vat - share };
  });
}

export function addVatRows(into: VatRow[], rows: readonly VatRow[]): VatRow[] {
  const byRate = new Map(into.map((row) => [row.rate, { ...row }]));
  for (const row of rows) {
    const sum = byRate.get(row.rate) ?? {
      rate: row.rate,
      gross_kurus: 0,
      vat_kurus: 0,
      net_kurus: 0,
    };
    sum.gross_kurus += row.gross_kurus;
    sum.vat_kurus += row.vat_kurus;
    sum.net_kurus += row.net_kurus;
    byRate.set(row.rate, sum);
  }
  return [...byRate.values()].sort((a, b) => a.rate - b.rate);
}

const utf8 = new TextEncoder();

function byteOrder(a: string, b: string): number {
  const x = utf8.encode(a);
  const y = utf8.encode(b);
  for (let i = 0; i < Math.min(x.length, y.length); i += 1) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}

// The sales per product of non-void lines; a comped line adds its quantity but no value. Best
// sellers first: by quantity, then value, then name by its bytes.
export function productSales(lines: readonly SoldLine[]): ProductSalesRow[] {
  const byProduct = new Map<number, ProductSalesRow>();
  for (const line of lines) {
    if (line.is_void) continue;
    const row = byProduct.get(line.product_id) ?? {
      product_id: line.product_id,
      product_name: line.product_name,
      quantity: 0,
      total_kurus: 0,
    };
    row.product_name = line.product_name;
    row.quantity += line.quantity;
    if (!line.is_comp) row.total_kurus += line.gross_kurus;
    byProduct.set(line.product_id, row);
  }
  return [...byProduct.values()].sort(
    (a, b) =>
      b.quantity - a.quantity ||
      b.total_kurus - a.total_kurus ||
      byteOrder(a.product_name, b.product_name),
  );
}

export const DATE_TEXT = "tarih YYYY-AA-GG olmalı";
const DAY_SECONDS = 24 * 3600;
const OFFSET_SECONDS = 3 * 3600;

// The local day (UTC+3) of a date text, or of `now` when the text is absent or blank: its text
// and its start and end in Unix seconds. A text that is no calendar date throws the core's text.
export function localDay(
  dateText: unknown,
  now: number,
): { date: string; start: number; end: number } {
  const text = typeof dateText === "string" ? dateText.trim() : "";
  let date = text;
  if (text === "") date = new Date((now + OFFSET_SECONDS) * 1000).toISOString().slice(0, 10);
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!match) throw new Error(DATE_TEXT);
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const midnight = Date.UTC(year, month - 1, day);
  const check = new Date(midnight);
  if (
    check.getUTCFullYear() !== year ||
    check.getUTCMonth() !== month - 1 ||
    check.getUTCDate() !== day
  )
    throw new Error(DATE_TEXT);
  const start = midnight / 1000 - OFFSET_SECONDS;
  return { date, start, end: start + DAY_SECONDS };
}
