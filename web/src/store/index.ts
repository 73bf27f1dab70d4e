// The client store of the staff application: its state with the runner, the registry of the
// screens, the actions of the frame and of navigation, and the helpers of the feature modules.

export * from "./core";
export * from "./screens";
export * from "./actions";
export * from "./modules";
export { isTextFieldFocused } from "./dom";
