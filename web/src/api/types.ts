// The records that the core answers with, keyed exactly as they travel (snake_case). Money is an
// integer count of kuruş in every field whose name ends in `_kurus`; times are Unix seconds.
//
// The enumerations, the records of the commands' replies and the reply forms of the module
// actions are generated from the core's command-table export (generated/records.ts and
// generated/actions.ts): the answer of the order-changing actions (OrderResult; `pay` answers
// PayResult, with `change_kurus`) and the file an export answers with (ExportedFile, saved by the
// page as name.ext).

export type * from "./generated/records";
export type { ExportedFile, OrderResult, PayResult } from "./generated/actions";

// The settings object of the module action `settings`: switches and texts by key. The screens
// read the flags they need (for example `qr_menu`, `display`).
export type ModuleSettings = Record<string, unknown>;
