// Selection rules of the modifier drawer: single- and multiple-choice groups, the required-group
// check and the price of a product with its chosen options.

export interface ModifierLike {
  id: number;
  price_delta_kurus: number;
}

export interface ModifierGroupLike {
  id: number;
  is_multiple_choice: boolean;
  is_required: boolean;
  modifiers: readonly ModifierLike[];
}

export const REQUIRED_MISSING_TEXT = "Zorunlu seçim eksik";

// A multiple-choice group toggles the tapped option. A single-choice group keeps at most one: the
// tapped option replaces the group's other choice, and tapping the chosen one empties the group.
export function toggleModifier(
  selection: readonly number[],
  group: ModifierGroupLike,
  modifierId: number,
): number[] {
  const wasSelected = selection.includes(modifierId);
  if (group.is_multiple_choice) {
    return wasSelected ? selection.filter((id) => id !== modifierId) : [...selection, modifierId];
  }
  const groupIds = new Set(group.modifiers.map((m) => m.id));
  const rest = selection.filter((id) => !groupIds.has(id));
  return wasSelected ? rest : [...rest, modifierId];
}

export function missingRequired(
  groups: readonly ModifierGroupLike[],
  selection: readonly number[],
): boolean {
  const chosen = new Set(selection);
  return groups.some((g) => g.is_required && !g.modifiers.some((m) => chosen.has(m.id)));
}

export function hasRequiredGroup(groups: readonly ModifierGroupLike[]): boolean {
  return groups.some((g) => g.is_required);
}

// Only options of the category's groups count, so an id left over from a changed group adds
// nothing to the price shown.
export function priceWithSelection(
  basePriceKurus: number,
  groups: readonly ModifierGroupLike[],
  selection: readonly number[],
): number {
  const chosen = new Set(selection);
  let price = basePriceKurus;
  for (const group of groups) {
    for (const modifier of group.modifiers) {
      if (chosen.has(modifier.id)) price += modifier.price_delta_kurus;
    }
  }
  return price;
}
