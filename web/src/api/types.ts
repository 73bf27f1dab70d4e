// The records that the core answers with, keyed exactly as they travel (snake_case). Money is an
// integer count of kuruş in every field whose name ends in `_kurus`; times are Unix seconds.
//
// The enumerations and the records of the commands' replies are generated from the core's
// command-table export (generated/records.ts); the types below are those of the module actions,
// whose answers the table does not describe.

import type { OrderDetails } from "./generated/records";

export type * from "./generated/records";

// The answer of the order-changing module actions; `pay` adds `change_kurus`.
export interface OrderResult {
  print_order: number | null;
  is_closed: boolean;
  order: OrderDetails;
  change_kurus?: number;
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
