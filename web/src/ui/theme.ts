// The light and dark themes, marked by `data-theme` on the document's root element. The choice
// is kept per device in browser storage; a later change of the device's preference is not
// followed once the page has started.

import { useSyncExternalStore } from "react";

export type Theme = "light" | "dark";

export const THEME_STORAGE_KEY = "zelvorin-theme";

// Reads the stored choice: "dark" is dark, any other stored value light, and a missing key (or
// storage that cannot be read) leaves the decision to the device's preference.
export function initialTheme(stored: string | null | undefined, prefersDark: boolean): Theme {
  if (stored === null || stored === undefined) return prefersDark ? "dark" : "light";
  return stored === "dark" ? "dark" : "light";
}

function readStored(): string | null | undefined {
  try {
    return localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return undefined;
  }
}

function devicePrefersDark(): boolean {
  try {
    return window.matchMedia("(prefers-color-scheme: dark)").matches;
  } catch {
    return false;
  }
}

let current: Theme = "light";
const listeners = new Set<() => void>();

// Called once at start, before the first drawing.
export function applyInitialTheme(): void {
  current = initialTheme(readStored(), devicePrefersDark());
  document.documentElement.setAttribute("data-theme", current);
}

export function currentTheme(): Theme {
  return current;
}

export function toggleTheme(): void {
  current = current === "dark" ? "light" : "dark";
  document.documentElement.setAttribute("data-theme", current);
  try {
    localStorage.setItem(THEME_STORAGE_KEY, current);
  } catch {
    // The theme still switches; it is only not remembered.
  }
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useTheme(): Theme {
  return useSyncExternalStore(subscribe, currentTheme, currentTheme);
}

// The label and icon of the toggle: it names the theme it switches to.
export function themeToggleLabel(theme: Theme): { label: string; icon: "sun" | "moon" } {
  return theme === "dark"
    ? { label: "Açık tema", icon: "sun" }
    : { label: "Koyu tema", icon: "moon" };
}
