import { describe, expect, it } from "vitest";
import { NAME_NEEDED_TEXT, PIN_INVALID_TEXT, pinDigits, staffFormProblem } from "./staffLogic";

describe("the staff form", () => {
  it.each([
    ["a name and a PIN", "Ayşe", "1234", false, null],
    ["a blank name", "  ", "1234", false, NAME_NEEDED_TEXT],
    ["three digits", "Ayşe", "123", false, PIN_INVALID_TEXT],
    ["five digits", "Ayşe", "12345", true, PIN_INVALID_TEXT],
    ["letters", "Ayşe", "12a4", true, PIN_INVALID_TEXT],
    ["a new member without a PIN", "Ayşe", "", false, PIN_INVALID_TEXT],
    ["an existing member without a PIN", "Ayşe", " ", true, null],
    ["a PIN with spaces around it", "Ayşe", " 1234 ", false, null],
  ])("with %s answers %j", (_, name, pin, existing, problem) => {
    expect(staffFormProblem(name, pin, existing)).toBe(problem);
  });

  it.each([
    ["12ab34", "1234"],
    ["98765", "9876"],
    ["", ""],
  ])("keeps %j of the PIN typed as %j", (typed, kept) => {
    expect(pinDigits(typed)).toBe(kept);
  });
});
