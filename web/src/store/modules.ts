// The helpers through which screens reach the feature modules (the command `module`). Each adds
// the member logged in at the moment of the call as the acting staff member.

import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../api/commands";
import { failureText, getState, setState, useStore } from "./core";
import { reuseEqual } from "./reuse";

export const LIST_FAILED_TEXT = "liste alınamadı";

export function callModule<T = unknown>(
  action: string,
  payload: unknown = {},
  managerPin: string | null = null,
): Promise<T> {
  return api.module<T>(action, payload, getState().staff?.id ?? null, managerPin);
}

// Like callModule, but a failure goes into the store's error and yields undefined. The login
// text is shown like any other here; the next store action or poll locks the application.
export async function runModule<T = unknown>(
  action: string,
  payload: unknown = {},
  managerPin: string | null = null,
): Promise<T | undefined> {
  try {
    const result = await callModule<T>(action, payload, managerPin);
    setState({ error: null });
    return result;
  } catch (failure) {
    setState({ error: failureText(failure) });
    return undefined;
  }
}

export interface ModuleList<T> {
  data: T | undefined;
  reload: () => Promise<void>;
}

// The shared loader of a module list. It loads while a member is logged in and the lock is not
// shown: at once, whenever the action, the payload's JSON text or the member changes, and on the
// interval when one is given. Interval reloads fail silently; a failed first load or manual
// reload shows its text. Each call sends a fresh copy of the payload.
export function useModuleList<T = unknown>(
  action: string,
  payload: unknown = {},
  intervalMs: number = 0,
): ModuleList<T> {
  const [data, setData] = useState<T | undefined>(undefined);
  const staffId = useStore((s) => s.staff?.id ?? null);
  const locked = useStore((s) => s.pinLocked);
  const payloadText = JSON.stringify(payload ?? {});
  // Answers of a previous action, payload or member are dropped when they arrive late.
  const generation = useRef(0);
  // The generation whose answer `data` holds.
  const heldGeneration = useRef(-1);

  const load = useCallback(
    async (silent: boolean) => {
      const current = getState();
      if (current.staff === null || current.pinLocked) return;
      const asked = generation.current;
      try {
        const result = await callModule<T>(action, JSON.parse(payloadText));
        if (asked !== generation.current) return;
        // A reload that brings back what is held keeps the held value, so a list polled
        // unchanged renders nothing again. The first answer after a change of action, payload
        // or member is always taken as new: screens watch for it, even when it looks the same.
        if (heldGeneration.current === asked) {
          setData((held) => reuseEqual(held, result));
        } else {
          heldGeneration.current = asked;
          setData(result);
        }
      } catch (failure) {
        if (!silent && asked === generation.current) {
          setState({ error: failureText(failure, LIST_FAILED_TEXT) });
        }
      }
    },
    [action, payloadText],
  );

  useEffect(() => {
    generation.current += 1;
    if (staffId === null || locked) return;
    void load(false);
    if (intervalMs <= 0) return;
    const timer = setInterval(() => void load(true), intervalMs);
    return () => clearInterval(timer);
  }, [load, staffId, locked, intervalMs]);

  const reload = useCallback(() => load(false), [load]);
  return { data, reload };
}
