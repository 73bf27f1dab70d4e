// The small café the browser preview starts with on every page load: three zones of tables, five
// categories of products, four modifier groups, three staff members, three printers and one
// ingredient with one recipe.

export interface PreviewTable {
  id: number;
  zone_id: number;
  name: string;
  capacity: number;
  status: "EMPTY" | "OCCUPIED" | "BILL_REQUESTED";
  pos_x: number;
  pos_y: number;
}

export interface PreviewZone {
  id: number;
  name: string;
  sort_order: number;
}

export interface PreviewCategory {
  id: number;
  name: string;
  color_hex: string;
  printer_target: "BAR" | "KITCHEN" | "NONE";
  sort_order: number;
}

export interface PreviewProduct {
  id: number;
  category_id: number;
  name: string;
  price_kurus: number;
  vat_rate: number;
  is_active: boolean;
  track_stock: boolean;
  stock_qty: number;
}

export interface PreviewModifier {
  id: number;
  group_id: number;
  name: string;
  price_delta_kurus: number;
  is_active: boolean;
}

export interface PreviewGroup {
  id: number;
  name: string;
  is_multiple_choice: boolean;
  is_required: boolean;
  category_ids: number[];
}

export interface PreviewStaff {
  id: number;
  name: string;
  role: "ADMIN" | "CASHIER" | "WAITER";
  pin: string;
  is_active: boolean;
}

export interface PreviewPrinter {
  target: string;
  host: string;
  port: number;
  enabled: boolean;
}

export interface PreviewIngredient {
  id: number;
  name: string;
  unit: string;
  stock_qty: number;
  is_active: boolean;
}

export const SEEDED_PINS = ["6071", "8096", "9052"] as const;

// A table's place on the map from its position n (0-based) in its zone.
export function mapPosition(n: number): { pos_x: number; pos_y: number } {
  return { pos_x: 72 + (n % 4) * 180, pos_y: 80 + Math.floor(n / 4) * 168 };
}

const ZONES: Array<[number, string, number[]]> = [
  [1, "Salon", [4, 2, 2, 4, 4, 2, 6, 4]],
  [2, "Bahçe", [4, 4, 2, 2, 4]],
  [3, "Teras", [2, 4, 4]],
];

const CATEGORIES: Array<[PreviewCategory, Array<[number, string, number, number?]>]> = [
  [
    { id: 1, name: "Sıcak Kahveler", color_hex: "#C4784A", printer_target: "BAR", sort_order: 1 },
    [
      [1, "Espresso", 11000],
      [2, "Americano", 13000],
      [3, "Latte", 17000],
      [4, "Cappuccino", 16500],
      [5, "Türk Kahvesi", 10000],
    ],
  ],
  [
    { id: 2, name: "Soğuk Kahveler", color_hex: "#6BA3C2", printer_target: "BAR", sort_order: 2 },
    [
      [6, "Ice Latte", 18500],
      [7, "Ice Americano", 15000],
      [8, "Cold Brew", 17500],
    ],
  ],
  [
    { id: 3, name: "Tatlılar", color_hex: "#D4A0B0", printer_target: "KITCHEN", sort_order: 3 },
    [
      [9, "San Sebastian", 24000],
      [10, "Cheesecake", 21000],
      [11, "Brownie", 16000],
      [12, "Cookie", 8500],
    ],
  ],
  [
    { id: 4, name: "Atıştırmalık", color_hex: "#C4A35A", printer_target: "KITCHEN", sort_order: 4 },
    [
      [13, "Kruvasan", 12000],
      [14, "Kaşarlı Tost", 15000],
      [15, "Avokadolu Tost", 21000],
    ],
  ],
  [
    { id: 5, name: "Soğuk İçecekler", color_hex: "#7EB8A8", printer_target: "BAR", sort_order: 5 },
    [
      [16, "Limonata", 11000],
      [17, "Su", 3000, 20],
      [18, "Ayran", 6000],
    ],
  ],
];

export interface PreviewSeed {
  zones: PreviewZone[];
  tables: PreviewTable[];
  categories: PreviewCategory[];
  products: PreviewProduct[];
  groups: PreviewGroup[];
  modifiers: PreviewModifier[];
  staff: PreviewStaff[];
  printers: PreviewPrinter[];
  ingredients: PreviewIngredient[];
  // Per product: ingredient id and quantity per unit sold.
  recipes: Map<number, Array<{ ingredient_id: number; qty: number }>>;
}

export function seed(): PreviewSeed {
  const zones: PreviewZone[] = [];
  const tables: PreviewTable[] = [];
  let tableId = 1;
  for (const [id, name, capacities] of ZONES) {
    zones.push({ id, name, sort_order: id });
    capacities.forEach((capacity, n) => {
      tables.push({
        id: tableId++,
        zone_id: id,
        name: `Masa ${n + 1}`,
        capacity,
        status: "EMPTY",
        ...mapPosition(n),
      });
    });
  }
  const categories = CATEGORIES.map(([category]) => ({ ...category }));
  const products = CATEGORIES.flatMap(([category, list]) =>
    list.map(([id, name, price, vat]) => ({
      id,
      category_id: category.id,
      name,
      price_kurus: price,
      vat_rate: vat ?? 10,
      is_active: true,
      track_stock: false,
      stock_qty: 0,
    })),
  );
  const coffee = [1, 2];
  const groups: PreviewGroup[] = [
    { id: 1, name: "Boyut", is_multiple_choice: false, is_required: false, category_ids: coffee },
    {
      id: 2,
      name: "Süt Tercihi",
      is_multiple_choice: false,
      is_required: false,
      category_ids: coffee,
    },
    {
      id: 3,
      name: "Ekstralar",
      is_multiple_choice: true,
      is_required: false,
      category_ids: coffee,
    },
    {
      id: 4,
      name: "Buz / Şeker",
      is_multiple_choice: true,
      is_required: false,
      category_ids: coffee,
    },
  ];
  const modifiers: PreviewModifier[] = [
    { id: 1, group_id: 1, name: "Büyük Boy", price_delta_kurus: 2500, is_active: true },
    { id: 2, group_id: 2, name: "Yulaf Sütü", price_delta_kurus: 3000, is_active: true },
    { id: 3, group_id: 2, name: "Laktozsuz Süt", price_delta_kurus: 1500, is_active: true },
    { id: 4, group_id: 3, name: "Ekstra Shot", price_delta_kurus: 3500, is_active: true },
    { id: 5, group_id: 4, name: "Az Buzlu", price_delta_kurus: 0, is_active: true },
    { id: 6, group_id: 4, name: "Şekersiz", price_delta_kurus: 0, is_active: true },
  ];
  const staff: PreviewStaff[] = [
    { id: 1, name: "Yönetici", role: "ADMIN", pin: "6071", is_active: true },
    { id: 2, name: "Kasiyer Elif", role: "CASHIER", pin: "8096", is_active: true },
    { id: 3, name: "Garson Mert", role: "WAITER", pin: "9052", is_active: true },
  ];
  const printers = ["BAR", "KITCHEN", "RECEIPT"].map((target) => ({
    target,
    host: "spool",
    port: 9100,
    enabled: true,
  }));
  const ingredients = [{ id: 1, name: "Süt", unit: "ml", stock_qty: 180, is_active: true }];
  const recipes = new Map([[3, [{ ingredient_id: 1, qty: 180 }]]]);
  return {
    zones,
    tables,
    categories,
    products,
    groups,
    modifiers,
    staff,
    printers,
    ingredients,
    recipes,
  };
}
