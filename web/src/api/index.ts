// The command API of the staff application: the transport, one method per command, one function
// per module action, and the types of what the core answers.

export * from "./types";
export {
  callCommand,
  downloadText,
  hasIpcBridge,
  installPreviewBackend,
  invokeIpc,
  logoutLan,
  postCommand,
  probeLanServer,
  onTransportChange,
  PREVIEW_MISSING_TEXT,
  transportMode,
  UNREACHABLE_TEXT,
} from "./transport";
export type { CommandArgs, PreviewBackend, TransportMode } from "./transport";
export { api, periodFileName } from "./commands";
export { actions, callAction } from "./generated/actions";
export type { ActionName, ActionPayloadMap, ActionReplyMap } from "./generated/actions";
export type {
  Api,
  CategoryRecord,
  IngredientRecord,
  ModifierGroupRecord,
  ModifierRecord,
  PrinterRecord,
  ProductRecord,
  StaffRecord,
} from "./commands";
