import { describe, expect, it } from "vitest";
import { readPref, writePref } from "./devicePrefs";

function memoryStore(): {
  items: Map<string, string>;
  getItem(k: string): string | null;
  setItem(k: string, v: string): void;
} {
  const items = new Map<string, string>();
  return { items, getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) };
}

const broken = {
  getItem(): string | null {
    throw new Error("SecurityError");
  },
  setItem(): void {
    throw new Error("QuotaExceededError");
  },
};

describe("device preferences", () => {
  it("keeps a choice under the zelvorin. prefix and reads it back", () => {
    const store = memoryStore();
    writePref("station", "BAR", store);
    expect(store.items.get("zelvorin.station")).toBe("BAR");
    expect(readPref("station", "", store)).toBe("BAR");
    expect(readPref("kitchen-sound", "1", store)).toBe("1");
  });

  it("falls back to the default and ignores writes when storage refuses", () => {
    expect(readPref("kitchen-sound", "1", broken)).toBe("1");
    expect(() => writePref("kitchen-sound", "0", broken)).not.toThrow();
    expect(readPref("station", "", null)).toBe("");
  });
});
