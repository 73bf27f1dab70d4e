// The command API: one method per core command, each sending its fixed argument keys in order.
// A parameter documented as defaulting to null is sent as null when left out; any other value
// left undefined is dropped from the arguments when they are serialised.
//
// Each method calls the command's generated function (generated/commands.ts, made from the core's
// command table at build time), so a key or a type that differs from the table fails the type
// check, and every method answers the reply type the table declares. The record methods take
// their fields loosely, as the screens fill them in: a field left out is simply not sent, and the
// core refuses a missing required key with its own text.

import { downloadText, hasIpcBridge, invokeIpc } from "./transport";
import { callWithFields, commands } from "./generated/commands";
import type { PaymentMethod, PrinterTarget, StaffRole } from "./types";

type Id = number;
type OptId = number | null | undefined;

// Who saves a record: the member's id, sent as `staff_id`.
interface SavedBy {
  staffId?: number | null;
}

// A record that is either new (no id) or an existing row's id.
interface SavedRow extends SavedBy {
  id?: number | null;
}

export interface StaffRecord extends SavedRow {
  name?: string;
  role?: StaffRole;
  pinCode?: string;
  isActive?: boolean;
}

export interface ProductRecord extends SavedRow {
  categoryId?: number;
  name?: string;
  priceKurus?: number;
  vatRate?: number;
  isActive?: boolean;
}

export interface CategoryRecord extends SavedRow {
  name?: string;
  colorHex?: string;
  printerTarget?: PrinterTarget;
  sortOrder?: number;
}

export interface PrinterRecord extends SavedBy {
  target?: string;
  host?: string;
  port?: number;
  enabled?: boolean;
}

export interface IngredientRecord extends SavedRow {
  name?: string;
  unit?: string;
  stockQty?: number;
}

export interface ModifierGroupRecord extends SavedRow {
  name?: string;
  multiple?: boolean;
  required?: boolean;
  categoryIds?: number[];
}

export interface ModifierRecord extends SavedRow {
  groupId?: number;
  name?: string;
  priceDeltaKurus?: number;
  isActive?: boolean;
}

const PERIOD_FILE_PREFIX = "zelvorin-rapor-";

function orNull<T>(value: T | undefined): T | null {
  return value === undefined ? null : value;
}

export const api = {
  zones: () => commands.get_zones_with_tables(),
  menu: () => commands.get_menu(),
  openOrder: (tableId: Id, staffId: OptId = null) =>
    commands.open_or_get_order({ table_id: tableId, staff_id: staffId }),
  addItem: (
    orderId: Id,
    productId: Id,
    quantity: number,
    note?: string | null,
    modifierIds: number[] | null = null,
  ) =>
    commands.add_order_item({
      order_id: orderId,
      product_id: productId,
      quantity,
      note,
      modifier_ids: modifierIds,
    }),
  modifiers: (categoryId: Id) => commands.get_modifiers_for_category({ category_id: categoryId }),
  setModifiers: (itemId: Id, modifierIds: number[]) =>
    commands.set_pending_modifiers({
      item_id: itemId,
      modifier_ids: modifierIds,
    }),
  setQuantity: (itemId: Id, quantity: number) =>
    commands.set_pending_quantity({ item_id: itemId, quantity }),
  setNote: (itemId: Id, note: string | null) =>
    commands.set_pending_note({ item_id: itemId, note }),
  voidItem: (itemId: Id, reason: string, staffId: OptId = null, managerPin: string | null = null) =>
    commands.void_order_item({
      item_id: itemId,
      reason,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  verifyPin: (pinCode: string) => commands.verify_pin({ pin_code: pinCode }),
  staffList: (staffId: OptId = null) => commands.get_staff_list({ staff_id: staffId }),
  upsertStaff: (record: StaffRecord) =>
    callWithFields("upsert_staff", {
      id: record.id,
      name: record.name,
      role: record.role,
      pin_code: record.pinCode,
      is_active: record.isActive,
      staff_id: orNull(record.staffId),
    }),
  sendKitchen: (orderId: Id) => commands.send_to_kitchen({ order_id: orderId }),
  openKitchenTickets: (printerTarget: string | null = null) =>
    commands.get_open_kitchen_tickets({ printer_target: printerTarget }),
  markTicketDone: (ticketId: Id) => commands.mark_ticket_done({ ticket_id: ticketId }),
  cashStatus: () => commands.get_cash_status(),
  openCash: (openingFloatKurus: number, staffId: OptId) =>
    commands.open_cash_session({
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
    commands.apply_discount({
      order_id: orderId,
      discount_kurus: discountKurus,
      reason,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  compItem: (itemId: Id, reason: string, staffId: OptId, managerPin: string | null | undefined) =>
    commands.comp_order_item({
      item_id: itemId,
      reason,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  closeCash: (countedCashKurus: number, staffId: OptId) =>
    commands.close_cash_session({
      counted_cash_kurus: countedCashKurus,
      staff_id: staffId,
    }),
  requestBill: (orderId: Id) => commands.request_bill({ order_id: orderId }),
  pay: (
    orderId: Id,
    amountKurus: number,
    method: PaymentMethod,
    paidItemIds: number[] | null | undefined,
    staffId: OptId = null,
  ) =>
    commands.add_payment({
      order_id: orderId,
      amount_kurus: amountKurus,
      method,
      paid_item_ids: paidItemIds,
      staff_id: staffId,
    }),
  cancelOrder: (orderId: Id, staffId: OptId) =>
    commands.cancel_empty_order({ order_id: orderId, staff_id: staffId }),
  transfer: (fromTableId: Id, toTableId: Id, staffId: OptId) =>
    commands.transfer_table({
      from_table_id: fromTableId,
      to_table_id: toTableId,
      staff_id: staffId,
    }),
  createTakeaway: (customerLabel: string | null | undefined, staffId: OptId = null) =>
    commands.create_takeaway_order({
      customer_label: customerLabel,
      staff_id: staffId,
    }),
  openTakeaways: () => commands.get_open_takeaway_orders(),
  mergeTables: (sourceTableId: Id, targetTableId: Id, staffId: OptId) =>
    commands.merge_tables({
      source_table_id: sourceTableId,
      target_table_id: targetTableId,
      staff_id: staffId,
    }),
  dailySummary: (dateStr: string | null | undefined, staffId: OptId = null) =>
    commands.get_daily_summary({ date_str: dateStr, staff_id: staffId }),
  auditLogs: (limit: number, staffId: OptId = null) =>
    commands.get_audit_logs({ limit, staff_id: staffId }),
  catalog: (staffId: OptId = null) => commands.get_catalog({ staff_id: staffId }),
  upsertProduct: (record: ProductRecord) =>
    callWithFields("upsert_product", {
      id: record.id,
      category_id: record.categoryId,
      name: record.name,
      price_kurus: record.priceKurus,
      vat_rate: record.vatRate,
      is_active: record.isActive,
      staff_id: orNull(record.staffId),
    }),
  upsertCategory: (record: CategoryRecord) =>
    callWithFields("upsert_category", {
      id: record.id,
      name: record.name,
      color_hex: record.colorHex,
      printer_target: record.printerTarget,
      sort_order: record.sortOrder,
      staff_id: orNull(record.staffId),
    }),
  addTable: (zoneId: Id, name: string, capacity: number, staffId: OptId = null) =>
    commands.add_table({ zone_id: zoneId, name, capacity, staff_id: staffId }),
  deleteTable: (tableId: Id, staffId: OptId = null) =>
    commands.delete_table({ table_id: tableId, staff_id: staffId }),
  lanStatus: () => commands.get_lan_status(),
  printers: (staffId: OptId) => commands.get_printers({ staff_id: staffId }),
  savePrinter: (record: PrinterRecord) =>
    callWithFields("upsert_printer", {
      target: record.target,
      host: record.host,
      port: record.port,
      enabled: record.enabled,
      staff_id: record.staffId,
    }),
  testPrinter: (target: string, staffId: OptId) =>
    commands.test_printer({ target, staff_id: staffId }),
  printTicket: (ticketId: Id) => commands.print_kitchen_ticket({ ticket_id: ticketId }),
  printReceipt: (orderId: Id) => commands.print_receipt({ order_id: orderId }),
  printJobs: (limit: number) => commands.get_print_jobs({ limit }),
  backup: (staffId: OptId) => commands.backup_database({ staff_id: staffId }),
  setBackupFolder: (folder: string, staffId: OptId) =>
    commands.set_backup_folder({ folder, staff_id: staffId }),
  backups: (staffId: OptId) => commands.list_backups({ staff_id: staffId }),
  restoreBackup: (name: string, source: string, staffId: OptId) =>
    commands.restore_backup({ name, source, staff_id: staffId }),
  correctPayment: (
    paymentId: Id,
    method: PaymentMethod,
    reason: string,
    staffId: OptId,
    managerPin: string | null | undefined,
  ) =>
    commands.correct_payment({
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
    commands.refund_payment({
      payment_id: paymentId,
      amount_kurus: amountKurus,
      reason,
      staff_id: staffId,
      manager_pin: managerPin,
    }),
  periodReport: (startDate: string, endDate: string, staffId: OptId) =>
    commands.get_period_report({
      start_date: startDate,
      end_date: endDate,
      staff_id: staffId,
    }),
  // In the window the core writes the CSV and answers its path; in a browser the page downloads
  // the text itself and answers the file name.
  exportPeriod: async (startDate: string, endDate: string, staffId: OptId): Promise<string> => {
    const args = { start_date: startDate, end_date: endDate, staff_id: staffId };
    if (hasIpcBridge()) return commands.save_period_csv(args);
    const text = await commands.get_period_csv(args);
    const fileName = periodFileName(startDate, endDate);
    downloadText(fileName, text);
    return fileName;
  },
  stockLevels: (staffId: OptId) => commands.get_stock_levels({ staff_id: staffId }),
  setMinStock: (kind: string, id: Id, minQty: number, staffId: OptId) =>
    commands.set_min_stock({ kind, id, min_qty: minQty, staff_id: staffId }),
  backupStatus: (staffId: OptId) => commands.get_backup_status({ staff_id: staffId }),
  setStock: (productId: Id, trackStock: boolean, stockQty: number, staffId: OptId) =>
    commands.set_product_stock({
      product_id: productId,
      track_stock: trackStock,
      stock_qty: stockQty,
      staff_id: staffId,
    }),
  retryPrint: (jobId: Id) => commands.retry_print_job({ job_id: jobId }),
  ingredients: (staffId: OptId) => commands.get_ingredients({ staff_id: staffId }),
  saveIngredient: (record: IngredientRecord) =>
    callWithFields("upsert_ingredient", {
      id: record.id,
      name: record.name,
      unit: record.unit,
      stock_qty: record.stockQty,
      staff_id: record.staffId,
    }),
  recipe: (productId: Id, staffId: OptId) =>
    commands.get_recipe({ product_id: productId, staff_id: staffId }),
  saveRecipe: (productId: Id, lines: Array<[number, number]>, staffId: OptId) =>
    commands.set_recipe({
      product_id: productId,
      lines: lines.map(([ingredientId, qty]) => [ingredientId, qty]),
      staff_id: staffId,
    }),
  order: (orderId: Id) => commands.get_order({ order_id: orderId }),
  printZ: (dateStr: string | null | undefined, staffId: OptId) =>
    commands.print_z_report({ date_str: dateStr, staff_id: staffId }),
  receiveProduct: (productId: Id, qty: number, staffId: OptId) =>
    commands.receive_product_stock({
      product_id: productId,
      qty,
      staff_id: staffId,
    }),
  reverseStock: (moveId: Id, staffId: OptId) =>
    commands.reverse_stock_move({ move_id: moveId, staff_id: staffId }),
  stockMoves: (limit: number, staffId: OptId) =>
    commands.get_stock_moves({ limit, staff_id: staffId }),
  receiveIngredient: (ingredientId: Id, qty: number, staffId: OptId) =>
    commands.receive_ingredient({
      ingredient_id: ingredientId,
      qty,
      staff_id: staffId,
    }),
  reverseIngredient: (moveId: Id, staffId: OptId) =>
    commands.reverse_ingredient_move({ move_id: moveId, staff_id: staffId }),
  ingredientMoves: (limit: number, staffId: OptId) =>
    commands.get_ingredient_moves({ limit, staff_id: staffId }),
  modifierGroups: (staffId: OptId) => commands.get_modifier_groups({ staff_id: staffId }),
  saveModifierGroup: (record: ModifierGroupRecord) =>
    callWithFields("upsert_modifier_group", {
      id: record.id,
      name: record.name,
      is_multiple_choice: record.multiple,
      is_required: record.required,
      category_ids: record.categoryIds,
      staff_id: record.staffId,
    }),
  closedOrders: (dateStr: string | null | undefined, staffId: OptId) =>
    commands.get_closed_orders({ date_str: dateStr, staff_id: staffId }),
  cashMove: (kind: "IN" | "OUT", amountKurus: number, reason: string, staffId: OptId) =>
    commands.record_cash_move({
      kind,
      amount_kurus: amountKurus,
      reason,
      staff_id: staffId,
    }),
  cashMoves: (limit: number, staffId: OptId) =>
    commands.get_cash_moves({ limit, staff_id: staffId }),
  saveModifier: (record: ModifierRecord) =>
    callWithFields("upsert_modifier", {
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
    // The table answers a module action's result as any JSON; the caller names what it expects.
    commands.module({
      action,
      payload,
      staff_id: staffId,
      manager_pin: managerPin,
    }) as Promise<T>,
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
