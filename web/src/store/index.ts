// The client store of the staff application: its state with the runner, and the actions of the
// frame and of navigation.

export * from "./core";
export * from "./actions";
export { isTextFieldFocused } from "./dom";
