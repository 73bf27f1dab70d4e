// The shared controls and the theme of the staff application.

export { Icon, IconButton } from "./Icon";
export type { IconButtonProps, IconName } from "./Icon";
export { Dialog, CLOSE_LABEL } from "./Dialog";
export type { DialogProps } from "./Dialog";
export { Keypad } from "./Keypad";
export type { KeypadProps } from "./Keypad";
export { PinDots } from "./PinDots";
export type { PinDotsProps } from "./PinDots";
export { applyKey, keypadKeyFor, KEYPAD_KEYS, PIN_LENGTH, pinDotsLabel } from "./keypad";
export type { KeypadKey } from "./keypad";
export * from "./controls";
export { DATE_PRESETS, presetMatches, rangeDaysBack } from "./dateRange";
export type { DateRange, DatePreset } from "./dateRange";
export {
  applyInitialTheme,
  currentTheme,
  initialTheme,
  THEME_STORAGE_KEY,
  themeToggleLabel,
  toggleTheme,
  useTheme,
} from "./theme";
export type { Theme } from "./theme";
export { Toasts } from "./Toasts";
export { FoldingBanner } from "./FoldingBanner";
export type { FoldingBannerProps } from "./FoldingBanner";
export { useNarrowScreen } from "./narrow";
export { bindDraft } from "./draft";
export type { DraftBindings } from "./draft";
