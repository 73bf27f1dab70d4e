import { describe, expect, it } from "vitest";
import { drivesDisplay } from "./display";

describe("drivesDisplay", () => {
  it.each([
    ["the feature is off", false, "1", true, false],
    ["no choice, desktop window", true, null, true, true],
    ["no choice, browser", true, null, false, false],
    ["a browser chosen as the driver", true, "1", false, true],
    ["the desktop window switched off", true, "0", true, false],
  ])("%s", (_name, on, stored, desktop, expected) => {
    expect(drivesDisplay(on, stored, desktop)).toBe(expected);
  });
});
