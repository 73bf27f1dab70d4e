// Small per-device choices kept in browser storage under "zelvorin." and a key (the board's
// station, its sound switch, the guest page's language). They belong to the device, not to the
// member, so they survive a PIN lock. Reading falls back to the default when the storage cannot be
// read; writing ignores failures, because a browser that refuses storage must still work.

export const PREF_PREFIX = "zelvorin.";

export type PrefKey = "station" | "kitchen-sound" | "menu-lang";

interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function storage(): StorageLike | null {
  try {
    return (globalThis as { localStorage?: StorageLike }).localStorage ?? null;
  } catch {
    return null;
  }
}

export function readPref(
  key: PrefKey,
  fallback: string,
  store: StorageLike | null = storage(),
): string {
  try {
    const value = store?.getItem(PREF_PREFIX + key);
    return value ?? fallback;
  } catch {
    return fallback;
  }
}

export function writePref(
  key: PrefKey,
  value: string,
  store: StorageLike | null = storage(),
): void {
  try {
    store?.setItem(PREF_PREFIX + key, value);
  } catch {
    // The choice then lasts only as long as the screen.
  }
}
