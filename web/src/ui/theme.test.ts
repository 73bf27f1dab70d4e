import { describe, expect, it } from "vitest";
import { initialTheme, themeToggleLabel } from "./theme";

describe("the starting theme", () => {
  it.each([
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["blue", true, "light"],
    ["", true, "light"],
    [null, true, "dark"],
    [null, false, "light"],
    [undefined, true, "dark"],
  ] as const)("stored %j with a dark preference %s starts %s", (stored, prefersDark, theme) => {
    expect(initialTheme(stored, prefersDark)).toBe(theme);
  });

  it("names the theme that the toggle switches to", () => {
    expect(themeToggleLabel("dark")).toEqual({ label: "Açık tema", icon: "sun" });
    expect(themeToggleLabel("light")).toEqual({ label: "Koyu tema", icon: "moon" });
  });
});
