// The records that the core answers with, keyed exactly as they travel (snake_case). Money is an
// integer count of kuruş in every field whose name ends in `_kurus`; times are Unix seconds.

export type StaffRole = "ADMIN" | "CASHIER" | "WAITER";
export type ItemStatus = "PENDING" | "SENT_TO_KITCHEN" | "VOID";
export type OrderStatus = "OPEN" | "CLOSED" | "CANCELLED";
export type OrderType = "DINE_IN" | "TAKEAWAY";
export type TableStatus = "EMPTY" | "OCCUPIED" | "BILL_REQUESTED";
export type PaymentMethod = "CASH" | "CARD" | "MEAL_CARD" | "ACCOUNT" | "GIFT_CARD" | "ONLINE";
export type KitchenStation = "BAR" | "KITCHEN" | "NONE";
export type PrinterTargetName = "BAR" | "KITCHEN" | "RECEIPT";
export type TicketStatus = "OPEN" | "DONE";
export type TicketLineStatus = "OPEN" | "VOID";
export type CashSessionStatus = "OPEN" | "CLOSED";

export interface FloorTable {
  id: number;
  zone_id: number;
  name: string;
  capacity: number;
  status: TableStatus;
  pos_x: number;
  pos_y: number;
  open_order_id: number | null;
  open_total_kurus: number | null;
  open_paid_kurus: number | null;
  open_remaining_kurus: number | null;
  opened_at: number | null;
  open_duration_secs: number | null;
}

export interface ZoneWithTables {
  id: number;
  name: string;
  sort_order: number;
  tables: FloorTable[];
}

export interface Product {
  id: number;
  category_id: number;
  name: string;
  price_kurus: number;
  vat_rate: number;
  is_active: boolean;
  track_stock: boolean;
  stock_qty: number;
}

export interface Category {
  id: number;
  name: string;
  color_hex: string;
  printer_target: KitchenStation;
  sort_order: number;
  products: Product[];
}

export interface Modifier {
  id: number;
  group_id: number;
  name: string;
  price_delta_kurus: number;
}

export interface ModifierGroup {
  id: number;
  name: string;
  is_multiple_choice: boolean;
  is_required: boolean;
  modifiers: Modifier[];
}

export interface ModifierAdmin extends Modifier {
  is_active: boolean;
}

export interface ModifierGroupAdmin {
  id: number;
  name: string;
  is_multiple_choice: boolean;
  is_required: boolean;
  category_ids: number[];
  modifiers: ModifierAdmin[];
}

export interface Staff {
  id: number;
  name: string;
  role: StaffRole;
  is_active: boolean;
}

export interface StaffLogin {
  id: number;
  name: string;
  role: StaffRole;
  default_pins: boolean;
}

export interface AuditEntry {
  id: number;
  action: string;
  created_at: number;
  table_label: string | null;
  product_name: string | null;
  reason: string | null;
  amount_kurus: number | null;
  detail: string;
  staff_name: string | null;
  approved_by_name: string | null;
}

export interface LanStatus {
  running: boolean;
  port: number;
  urls: string[];
  message: string | null;
}

export interface Order {
  id: number;
  table_id: number | null;
  status: OrderStatus;
  order_type: OrderType;
  customer_label: string | null;
  total_kurus: number;
  paid_kurus: number;
  remaining_kurus: number;
  credit_kurus: number;
  created_at: number;
  closed_at: number | null;
  staff_id: number | null;
  discount_kurus: number;
  discount_percent: number;
  campaign_kurus: number | null;
  points_kurus: number | null;
  customer_id: number | null;
  customer_name: string | null;
}

export interface OrderItemModifier {
  id: number;
  order_item_id: number;
  modifier_id: number;
  modifier_name: string;
  price_delta_kurus: number;
}

export interface OrderItem {
  id: number;
  order_id: number;
  product_id: number;
  product_name: string;
  quantity: number;
  unit_price_kurus: number;
  line_total_kurus: number;
  note: string | null;
  status: ItemStatus;
  created_at: number;
  modifiers: OrderItemModifier[];
  is_comp: boolean;
  course: number;
}

export interface Payment {
  id: number;
  order_id: number;
  amount_kurus: number;
  method: PaymentMethod;
  created_at: number;
  paid_item_ids: number[];
  staff_id: number | null;
  tendered_kurus: number;
  change_kurus: number;
  refunded_kurus: number;
}

export interface OrderDetails {
  order: Order;
  items: OrderItem[];
  payments: Payment[];
}

export interface PaymentOutcome {
  payment: Payment;
  order: OrderDetails;
  order_closed: boolean;
  change_kurus: number;
}

// The answer of the order-changing module actions; `pay` adds `change_kurus`.
export interface OrderResult {
  print_order: number | null;
  is_closed: boolean;
  order: OrderDetails;
  change_kurus?: number;
}

export interface KitchenTicketItem {
  id: number;
  ticket_id: number;
  order_item_id: number;
  product_name: string;
  quantity: number;
  note: string | null;
  modifiers_text: string;
  status: TicketLineStatus;
}

export interface KitchenTicket {
  id: number;
  order_id: number;
  printer_target: KitchenStation;
  status: TicketStatus;
  place_label: string;
  created_at: number;
  done_at: number | null;
  items: KitchenTicketItem[];
}

export interface CashSession {
  id: number;
  status: CashSessionStatus;
  opened_at: number;
  closed_at: number | null;
  opening_float_kurus: number;
  counted_cash_kurus: number | null;
  expected_cash_kurus: number | null;
  difference_kurus: number | null;
  opened_by_staff_id: number | null;
  closed_by_staff_id: number | null;
}

export interface CashStatus {
  session: CashSession | null;
  expected_cash_kurus: number | null;
}

export interface CashMove {
  id: number;
  session_id: number;
  kind: string;
  amount_kurus: number;
  reason: string;
  staff_id: number | null;
  created_at: number;
}

export interface VatLine {
  rate: number;
  gross_kurus: number;
  vat_kurus: number;
  net_kurus: number;
}

export interface ProductSales {
  product_id: number;
  product_name: string;
  quantity: number;
  total_kurus: number;
}

export interface DailySummary {
  date: string;
  total_kurus: number;
  cash_kurus: number;
  card_kurus: number;
  meal_card_kurus: number;
  account_kurus: number;
  gift_card_kurus: number;
  online_kurus: number;
  closed_order_count: number;
  average_ticket_kurus: number;
  open_remaining_kurus: number;
  top_products: ProductSales[];
  discount_kurus: number;
  comp_kurus: number;
  cash_difference_kurus: number;
  vat_lines: VatLine[];
  refund_kurus: number;
}

export interface PeriodDay {
  date: string;
  order_count: number;
  total_kurus: number;
  cash_kurus: number;
  card_kurus: number;
  meal_card_kurus: number;
  account_kurus: number;
  gift_card_kurus: number;
  online_kurus: number;
  refund_kurus: number;
}

export interface PeriodHour {
  hour: number;
  order_count: number;
  total_kurus: number;
}

export interface PeriodReport {
  start_date: string;
  end_date: string;
  total_kurus: number;
  cash_kurus: number;
  card_kurus: number;
  meal_card_kurus: number;
  account_kurus: number;
  gift_card_kurus: number;
  online_kurus: number;
  refund_kurus: number;
  discount_kurus: number;
  comp_kurus: number;
  closed_order_count: number;
  average_ticket_kurus: number;
  days: PeriodDay[];
  hours: PeriodHour[];
  products: ProductSales[];
  vat_lines: VatLine[];
}

export interface Printer {
  target: string;
  host: string;
  port: number;
  enabled: boolean;
}

export interface PrintJob {
  id: number;
  kind: string;
  target: string;
  order_id: number | null;
  ticket_id: number | null;
  status: string;
  preview: string;
  error: string | null;
  created_at: number;
}

export interface StockLevel {
  kind: string;
  id: number;
  name: string;
  unit: string;
  stock_qty: number;
  min_qty: number;
  low: boolean;
}

export interface StockMove {
  id: number;
  product_id: number;
  name: string;
  delta: number;
  reason: string;
  staff_id: number | null;
  reverses_id: number | null;
  created_at: number;
  reversed: boolean;
}

export interface Ingredient {
  id: number;
  name: string;
  unit: string;
  stock_qty: number;
  is_active: boolean;
}

export interface RecipeLine {
  ingredient_id: number;
  name: string;
  unit: string;
  qty: number;
}

export interface IngredientMove {
  id: number;
  ingredient_id: number;
  name: string;
  unit: string;
  delta: number;
  reason: string;
  staff_id: number | null;
  reverses_id: number | null;
  created_at: number;
  reversed: boolean;
}

export interface ClosedOrder {
  id: number;
  label: string;
  closed_at: number;
  paid_kurus: number;
  discount_kurus: number;
  refunded_kurus: number;
}

export interface BackupStatus {
  last_path: string | null;
  last_at: number | null;
  copy_dir: string | null;
  copy_error: string | null;
}

export interface BackupEntry {
  name: string;
  source: string;
  created_at: number;
  size_bytes: number;
}

// A file that a module export answers with, saved by the page as name.ext.
export interface ExportedFile {
  name: string;
  ext: string;
  text: string;
}

// The settings object of the module action `settings`: switches and texts by key. The screens
// read the flags they need (for example `qr_menu`, `display`).
export type ModuleSettings = Record<string, unknown>;
