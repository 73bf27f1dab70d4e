// The command API: one method per core command, each sending its fixed argument keys in order.
// A parameter documented as defaulting to null is sent as null when left out; any other value
// left undefined is dropped from the arguments when they are serialised.

import { callCommand, downloadText, hasIpcBridge, invokeIpc } from "./transport";
import type {
  AuditEntry,
  BackupEntry,
  BackupStatus,
  CashMove,
  CashSession,
  CashStatus,
  Category,
  ClosedOrder,
  DailySummary,
  Ingredient,
  IngredientMove,
  KitchenTicket,
  LanStatus,
  ModifierAdmin,
  ModifierGroup,
  ModifierGroupAdmin,
  OrderDetails,
  PaymentMethod,
  PaymentOutcome,
  PeriodReport,
  Printer,
  PrintJob,
  Product,
  RecipeLine,
  Staff,
  StaffLogin,
  StaffRole,
  StockLevel,
  StockMove,
  ZoneWithTables,
} from "./types";

type Id = number;
type OptId = number | null | undefined;

export interface StaffRecord {
  id?: number | null;
  name?: string;
  role?: StaffRole;
  pinCode?: string;
  isActive?: boolean;
  staffId?: number | null;
}

export interface ProductRecord {
  id?: number | null;
  categoryId?: number;
  name?: string;
  priceKurus?: number;
  vatRate?: number;
  isActive?: boolean;
  staffId?: number | null;
}

export interface CategoryRecord {
  id?: number | null;
  name?: string;
  colorHex?: string;
  printerTarget?: string;
  sortOrder?: number;
  staffId?: number | null;
}

export interface PrinterRecord {
  target?: string;
  host?: string;
  port?: number;
  enabled?: boolean;
  staffId?: number | null;
}

export interface IngredientRecord {
  id?: number | null;
  name?: string;
  unit?: string;
  stockQty?: number;
  staffId?: number | null;
}

export interface ModifierGroupRecord {
  id?: number | null;
  name?: string;
  multiple?: boolean;
  required?: boolean;
  categoryIds?: number[];
  staffId?: number | null;
}

export interface ModifierRecord {
  id?: number | null;
  groupId?: number;
  name?: string;
  priceDeltaKurus?: number;
  isActive?: boolean;
  staffId?: number | null;
}

const PERIOD_FILE_PREFIX = "zelvorin-rapor-";

function orNull<T>(value: T | undefined): T | null {
  return value === undefined ? null : value;
}

export const api = {
  zones: () => callCommand<ZoneWithTables[]>("get_zones_with_tables"),
  menu: () => callCommand<Category[]>("get_menu"),
  openOrder: (tableId: Id, staffId: OptId = null) =>
    callCommand<OrderDetails>("open_or_get_order", { table_id: tableId, staff_id: staffId }),
  addItem: (
    orderId: Id,
    productId: Id,
    quantity: number,
    note?: string | null,
    modifierIds: number[] | null = null,
  ) =>
    callCommand<OrderDetails>("add_order_item", {
      order_id: orderId,
      product_id: productId,
      quantity,
      note,
      modifier_ids: modifierIds,
    }),
  modifiers: (categoryId: Id) =>
    callCommand<ModifierGroup[]>("get_modifiers_for_category", { category_id: categoryId }),
  setModifiers: (itemId: Id, modifierIds: number[]) =>
    callCommand<OrderDetails>("set_pending_modifiers", {
      item_id: itemId,
      modifier_ids: modifierIds,
    }),
  setQuantity: (itemId: Id, quantity: number) =>
    callCommand<OrderDetails>("set_pending_quantity", { item_id: itemId, quantity }),
  setNote: (itemId: Id, note: string | null) =>
    callCommand<OrderDetails>("set_pending_note", { item_id: itemId, note }),
  voidItem: (itemId: Id, reason: string, staffId: OptId = null, managerPin: string | null = null) =>
    callCommand<OrderDetails>("void_order_item", {
      item_id: itemId,
      reason,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  verifyPin: (pinCode: string) => callCommand<StaffLogin>("verify_pin", { pin_code: pinCode }),
  staffList: (staffId: OptId = null) =>
    callCommand<Staff[]>("get_staff_list", { staff_id: staffId }),
  upsertStaff: (record: StaffRecord) =>
    callCommand<Staff>("upsert_staff", {
      id: record.id,
      name: record.name,
      role: record.role,
      pin_code: record.pinCode,
      is_active: record.isActive,
      staff_id: orNull(record.staffId),
    }),
  sendKitchen: (orderId: Id) => callCommand<OrderDetails>("send_to_kitchen", { order_id: orderId }),
  openKitchenTickets: (printerTarget: string | null = null) =>
    callCommand<KitchenTicket[]>("get_open_kitchen_tickets", { printer_target: printerTarget }),
  markTicketDone: (ticketId: Id) =>
    callCommand<KitchenTicket>("mark_ticket_done", { ticket_id: ticketId }),
  cashStatus: () => callCommand<CashStatus>("get_cash_status"),
  openCash: (openingFloatKurus: number, staffId: OptId) =>
    callCommand<CashStatus>("open_cash_session", {
      opening_float_kurus: openingFloatKurus,
      staff_id: staffId,
    }),
  applyDiscount: (
    orderId: Id,
    discountKurus: number,
    reason: string,
    staffId: OptId,
    managerPin: string | null | undefined,
  ) =>
    callCommand<OrderDetails>("apply_discount", {
      order_id: orderId,
      discount_kurus: discountKurus,
      reason,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  compItem: (itemId: Id, reason: string, staffId: OptId, managerPin: string | null | undefined) =>
    callCommand<OrderDetails>("comp_order_item", {
      item_id: itemId,
      reason,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  closeCash: (countedCashKurus: number, staffId: OptId) =>
    callCommand<CashSession>("close_cash_session", {
      counted_cash_kurus: countedCashKurus,
      staff_id: staffId,
    }),
  requestBill: (orderId: Id) => callCommand<OrderDetails>("request_bill", { order_id: orderId }),
  pay: (
    orderId: Id,
    amountKurus: number,
    method: PaymentMethod,
    paidItemIds: number[] | null | undefined,
    staffId: OptId = null,
  ) =>
    callCommand<PaymentOutcome>("add_payment", {
      order_id: orderId,
      amount_kurus: amountKurus,
      method,
      paid_item_ids: paidItemIds,
      staff_id: staffId,
    }),
  cancelOrder: (orderId: Id, staffId: OptId) =>
    callCommand<OrderDetails>("cancel_empty_order", { order_id: orderId, staff_id: staffId }),
  transfer: (fromTableId: Id, toTableId: Id, staffId: OptId) =>
    callCommand<OrderDetails>("transfer_table", {
      from_table_id: fromTableId,
      to_table_id: toTableId,
      staff_id: staffId,
    }),
  createTakeaway: (customerLabel: string | null | undefined, staffId: OptId = null) =>
    callCommand<OrderDetails>("create_takeaway_order", {
      customer_label: customerLabel,
      staff_id: staffId,
    }),
  openTakeaways: () => callCommand<OrderDetails[]>("get_open_takeaway_orders"),
  mergeTables: (sourceTableId: Id, targetTableId: Id, staffId: OptId) =>
    callCommand<OrderDetails>("merge_tables", {
      source_table_id: sourceTableId,
      target_table_id: targetTableId,
      staff_id: staffId,
    }),
  dailySummary: (dateStr: string | null | undefined, staffId: OptId = null) =>
    callCommand<DailySummary>("get_daily_summary", { date_str: dateStr, staff_id: staffId }),
  auditLogs: (limit: number, staffId: OptId = null) =>
    callCommand<AuditEntry[]>("get_audit_logs", { limit, staff_id: staffId }),
  catalog: (staffId: OptId = null) => callCommand<Category[]>("get_catalog", { staff_id: staffId }),
  upsertProduct: (record: ProductRecord) =>
    callCommand<Product>("upsert_product", {
      id: record.id,
      category_id: record.categoryId,
      name: record.name,
      price_kurus: record.priceKurus,
      vat_rate: record.vatRate,
      is_active: record.isActive,
      staff_id: orNull(record.staffId),
    }),
  upsertCategory: (record: CategoryRecord) =>
    callCommand<Category>("upsert_category", {
      id: record.id,
      name: record.name,
      color_hex: record.colorHex,
      printer_target: record.printerTarget,
      sort_order: record.sortOrder,
      staff_id: orNull(record.staffId),
    }),
  addTable: (zoneId: Id, name: string, capacity: number, staffId: OptId = null) =>
    callCommand<number>("add_table", { zone_id: zoneId, name, capacity, staff_id: staffId }),
  deleteTable: (tableId: Id, staffId: OptId = null) =>
    callCommand<null>("delete_table", { table_id: tableId, staff_id: staffId }),
  lanStatus: () => callCommand<LanStatus>("get_lan_status"),
  printers: (staffId: OptId) => callCommand<Printer[]>("get_printers", { staff_id: staffId }),
  savePrinter: (record: PrinterRecord) =>
    callCommand<Printer>("upsert_printer", {
      target: record.target,
      host: record.host,
      port: record.port,
      enabled: record.enabled,
      staff_id: record.staffId,
    }),
  testPrinter: (target: string, staffId: OptId) =>
    callCommand<PrintJob>("test_printer", { target, staff_id: staffId }),
  printTicket: (ticketId: Id) =>
    callCommand<PrintJob>("print_kitchen_ticket", { ticket_id: ticketId }),
  printReceipt: (orderId: Id) => callCommand<PrintJob>("print_receipt", { order_id: orderId }),
  printJobs: (limit: number) => callCommand<PrintJob[]>("get_print_jobs", { limit }),
  backup: (staffId: OptId) => callCommand<BackupStatus>("backup_database", { staff_id: staffId }),
  setBackupFolder: (folder: string, staffId: OptId) =>
    callCommand<BackupStatus>("set_backup_folder", { folder, staff_id: staffId }),
  backups: (staffId: OptId) => callCommand<BackupEntry[]>("list_backups", { staff_id: staffId }),
  restoreBackup: (name: string, source: string, staffId: OptId) =>
    callCommand<string>("restore_backup", { name, source, staff_id: staffId }),
  correctPayment: (
    paymentId: Id,
    method: PaymentMethod,
    reason: string,
    staffId: OptId,
    managerPin: string | null | undefined,
  ) =>
    callCommand<OrderDetails>("correct_payment", {
      payment_id: paymentId,
      method,
      reason,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  refundPayment: (
    paymentId: Id,
    amountKurus: number,
    reason: string,
    staffId: OptId,
    managerPin: string | null | undefined,
  ) =>
    callCommand<OrderDetails>("refund_payment", {
      payment_id: paymentId,
      amount_kurus: amountKurus,
      reason,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  periodReport: (startDate: string, endDate: string, staffId: OptId) =>
    callCommand<PeriodReport>("get_period_report", {
      start_date: startDate,
      end_date: endDate,
      staff_id: staffId,
    }),
  // In the window the core writes the CSV and answers its path; in a browser the page downloads
  // the text itself and answers the file name.
  exportPeriod: async (startDate: string, endDate: string, staffId: OptId): Promise<string> => {
    const args = { start_date: startDate, end_date: endDate, staff_id: staffId };
    if (hasIpcBridge()) return callCommand<string>("save_period_csv", args);
    const text = await callCommand<string>("get_period_csv", args);
    const fileName = periodFileName(startDate, endDate);
    downloadText(fileName, text);
    return fileName;
  },
  stockLevels: (staffId: OptId) =>
    callCommand<StockLevel[]>("get_stock_levels", { staff_id: staffId }),
  setMinStock: (kind: string, id: Id, minQty: number, staffId: OptId) =>
    callCommand<null>("set_min_stock", { kind, id, min_qty: minQty, staff_id: staffId }),
  backupStatus: (staffId: OptId) =>
    callCommand<BackupStatus>("get_backup_status", { staff_id: staffId }),
  setStock: (productId: Id, trackStock: boolean, stockQty: number, staffId: OptId) =>
    callCommand<Product>("set_product_stock", {
      product_id: productId,
      track_stock: trackStock,
      stock_qty: stockQty,
      staff_id: staffId,
    }),
  retryPrint: (jobId: Id) => callCommand<PrintJob>("retry_print_job", { job_id: jobId }),
  ingredients: (staffId: OptId) =>
    callCommand<Ingredient[]>("get_ingredients", { staff_id: staffId }),
  saveIngredient: (record: IngredientRecord) =>
    callCommand<Ingredient>("upsert_ingredient", {
      id: record.id,
      name: record.name,
      unit: record.unit,
      stock_qty: record.stockQty,
      staff_id: record.staffId,
    }),
  recipe: (productId: Id, staffId: OptId) =>
    callCommand<RecipeLine[]>("get_recipe", { product_id: productId, staff_id: staffId }),
  saveRecipe: (productId: Id, lines: Array<[number, number]>, staffId: OptId) =>
    callCommand<RecipeLine[]>("set_recipe", {
      product_id: productId,
      lines: lines.map(([ingredientId, qty]) => [ingredientId, qty]),
      staff_id: staffId,
    }),
  order: (orderId: Id) => callCommand<OrderDetails>("get_order", { order_id: orderId }),
  printZ: (dateStr: string | null | undefined, staffId: OptId) =>
    callCommand<PrintJob>("print_z_report", { date_str: dateStr, staff_id: staffId }),
  receiveProduct: (productId: Id, qty: number, staffId: OptId) =>
    callCommand<Product>("receive_product_stock", {
      product_id: productId,
      qty,
      staff_id: staffId,
    }),
  reverseStock: (moveId: Id, staffId: OptId) =>
    callCommand<StockMove>("reverse_stock_move", { move_id: moveId, staff_id: staffId }),
  stockMoves: (limit: number, staffId: OptId) =>
    callCommand<StockMove[]>("get_stock_moves", { limit, staff_id: staffId }),
  receiveIngredient: (ingredientId: Id, qty: number, staffId: OptId) =>
    callCommand<Ingredient>("receive_ingredient", {
      ingredient_id: ingredientId,
      qty,
      staff_id: staffId,
    }),
  reverseIngredient: (moveId: Id, staffId: OptId) =>
    callCommand<IngredientMove>("reverse_ingredient_move", { move_id: moveId, staff_id: staffId }),
  ingredientMoves: (limit: number, staffId: OptId) =>
    callCommand<IngredientMove[]>("get_ingredient_moves", { limit, staff_id: staffId }),
  modifierGroups: (staffId: OptId) =>
    callCommand<ModifierGroupAdmin[]>("get_modifier_groups", { staff_id: staffId }),
  saveModifierGroup: (record: ModifierGroupRecord) =>
    callCommand<ModifierGroupAdmin>("upsert_modifier_group", {
      id: record.id,
      name: record.name,
      is_multiple_choice: record.multiple,
      is_required: record.required,
      category_ids: record.categoryIds,
      staff_id: record.staffId,
    }),
  closedOrders: (dateStr: string | null | undefined, staffId: OptId) =>
    callCommand<ClosedOrder[]>("get_closed_orders", { date_str: dateStr, staff_id: staffId }),
  cashMove: (kind: "IN" | "OUT", amountKurus: number, reason: string, staffId: OptId) =>
    callCommand<CashStatus>("record_cash_move", {
      kind,
      amount_kurus: amountKurus,
      reason,
      staff_id: staffId,
    }),
  cashMoves: (limit: number, staffId: OptId) =>
    callCommand<CashMove[]>("get_cash_moves", { limit, staff_id: staffId }),
  saveModifier: (record: ModifierRecord) =>
    callCommand<ModifierAdmin>("upsert_modifier", {
      id: record.id,
      group_id: record.groupId,
      name: record.name,
      price_delta_kurus: record.priceDeltaKurus,
      is_active: record.isActive,
      staff_id: record.staffId,
    }),
  module: <T = unknown>(
    action: string,
    payload: unknown,
    staffId: OptId,
    managerPin: string | null | undefined,
  ) =>
    callCommand<T>("module", {
      action,
      payload,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  // In the window the core writes the file into the downloads folder and answers its path (a
  // failure arrives as the bridge's bare text); in a browser the page downloads it itself.
  saveText: async (name: string, ext: string, text: string): Promise<string> => {
    if (hasIpcBridge()) return (await invokeIpc("save_text_file", { name, ext, text })) as string;
    const fileName = `${name}.${ext}`;
    downloadText(fileName, text);
    return fileName;
  },
};

export function periodFileName(startDate: string, endDate: string): string {
  return `${PERIOD_FILE_PREFIX}${startDate}_${endDate}.csv`;
}

export type Api = typeof api;
