// The loader of a live strip: its list at once and on its interval while a member is logged in
// and the lock is not shown. A failed first load shows its text; later polls fail silently and
// the last list stays. An action that this program does not know hides the strip for good
// without a word: the strip belongs to a feature the running program lacks.

import type { ActionName } from "../../api/generated/actions";
import { useCallback, useEffect, useRef, useState } from "react";
import { failureText, getState, setState, useStore } from "../../store/core";
import { callModule, LIST_FAILED_TEXT } from "../../store/modules";
import { reuseEqual } from "../../store/reuse";
import { stripFailure } from "./stripLogic";

export interface StripList<T> {
  rows: T[] | undefined;
  reload: () => Promise<void>;
}

export function useStripList<T>(
  action: ActionName,
  intervalMs: number,
  onLoad: (rows: T[]) => void,
): StripList<T> {
  const [rows, setRows] = useState<T[] | undefined>(undefined);
  const [missing, setMissing] = useState(false);
  const staffId = useStore((s) => s.staff?.id ?? null);
  const locked = useStore((s) => s.pinLocked);
  const loaded = useRef(onLoad);
  loaded.current = onLoad;
  // Answers asked for before the member changed or the lock came are dropped.
  const generation = useRef(0);

  const load = useCallback(
    async (silent: boolean) => {
      const current = getState();
      if (current.staff === null || current.pinLocked) return;
      const asked = generation.current;
      try {
        const result = await callModule<T[]>(action, {});
        if (asked !== generation.current) return;
        const list = Array.isArray(result) ? result : [];
        setRows((held) => reuseEqual(held, list));
        loaded.current(list);
      } catch (failure) {
        if (asked !== generation.current) return;
        const text = failureText(failure, LIST_FAILED_TEXT);
        const outcome = stripFailure(text, !silent);
        if (outcome === "hide") setMissing(true);
        else if (outcome === "toast") setState({ error: text });
      }
    },
    [action],
  );

  useEffect(() => {
    generation.current += 1;
    if (staffId === null || locked || missing) return;
    void load(false);
    const timer = setInterval(() => void load(true), intervalMs);
    return () => clearInterval(timer);
  }, [load, staffId, locked, missing, intervalMs]);

  const reload = useCallback(() => load(true), [load]);
  return { rows: missing ? undefined : rows, reload };
}
