import { describe, expect, it } from "vitest";
import {
  missingRequired,
  priceWithSelection,
  toggleModifier,
  type ModifierGroupLike,
} from "./modifierSelection";

const milk: ModifierGroupLike = {
  id: 1,
  is_multiple_choice: false,
  is_required: true,
  modifiers: [
    { id: 10, price_delta_kurus: 0 },
    { id: 11, price_delta_kurus: 1500 },
  ],
};
const extras: ModifierGroupLike = {
  id: 2,
  is_multiple_choice: true,
  is_required: false,
  modifiers: [
    { id: 20, price_delta_kurus: 500 },
    { id: 21, price_delta_kurus: -250 },
  ],
};

describe("toggleModifier", () => {
  it("single choice replaces the group's choice and keeps other groups' choices", () => {
    expect(toggleModifier([10, 20], milk, 11)).toEqual([20, 11]);
  });

  it("single choice tapped again empties the group", () => {
    expect(toggleModifier([20, 11], milk, 11)).toEqual([20]);
  });

  it("multiple choice toggles one option at a time", () => {
    expect(toggleModifier([10], extras, 20)).toEqual([10, 20]);
    expect(toggleModifier([10, 20, 21], extras, 20)).toEqual([10, 21]);
  });
});

describe("missingRequired", () => {
  it("is true while a required group has no chosen option", () => {
    expect(missingRequired([milk, extras], [20])).toBe(true);
    expect(missingRequired([milk, extras], [20, 11])).toBe(false);
    expect(missingRequired([extras], [])).toBe(false);
  });
});

describe("priceWithSelection", () => {
  it("adds the deltas of chosen options of the groups, negative ones too, and ignores unknown ids", () => {
    expect(priceWithSelection(4000, [milk, extras], [11, 21, 999])).toBe(4000 + 1500 - 250);
  });
});
