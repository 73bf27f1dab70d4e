// Whether a category has options to offer, for the parts of the order screen that show an
// options button. The category's modifier groups are fetched when the part comes on screen and
// whenever the cache no longer holds them; while the part is shown, the order poll refreshes them.

import { useEffect } from "react";
import { useStore } from "../../store/core";
import { watchModifierGroups } from "../../store/actions";
import { ensureModifiers } from "./pickingActions";

export function useCategoryHasOptions(categoryId: number | null): boolean {
  const cached = useStore((s) => categoryId !== null && s.modifierGroups[categoryId] !== undefined);
  const hasGroups = useStore(
    (s) => categoryId !== null && (s.modifierGroups[categoryId]?.length ?? 0) > 0,
  );

  useEffect(() => {
    if (categoryId === null) return;
    return watchModifierGroups(categoryId);
  }, [categoryId]);

  useEffect(() => {
    if (categoryId !== null && !cached) void ensureModifiers(categoryId);
  }, [categoryId, cached]);

  return hasGroups;
}
