// The helpers through which screens reach the feature modules (the command `module`). Each adds
// the member logged in at the moment of the call as the acting staff member.
//
// The payload is typed by the action's declaration in the core (generated/actions.ts): a key the
// action does not read, or a value of another type, fails the type check. The answer is the
// action's declared reply, unless the caller names the type it reads the answer as (for the
// replies the core declares as free JSON); the action's payload is then held against the
// payloads of all actions.

import { useCallback, useEffect, useRef, useState } from "react";
import {
  callAction,
  type ActionName,
  type ActionPayloadMap,
  type ActionReplyMap,
} from "../api/generated/actions";
import { failureText, getState, setState, useStore } from "./core";
import { reuseEqual } from "./reuse";

export const LIST_FAILED_TEXT = "liste alınamadı";

// The answer of action N, or T when the caller names one.
export type ModuleReply<N extends ActionName, T> = [T] extends [never] ? ActionReplyMap[N] : T;

// The payload and manager's PIN of action N: the payload may be left out only when the action
// requires no key.
export type ModuleCallArgs<N extends ActionName> =
  Record<string, never> extends ActionPayloadMap[N]
    ? [payload?: ActionPayloadMap[N], managerPin?: string | null]
    : [payload: ActionPayloadMap[N], managerPin?: string | null];

export function callModule<T = never, N extends ActionName = ActionName>(
  action: N,
  ...[payload, managerPin = null]: ModuleCallArgs<N>
): Promise<ModuleReply<N, T>> {
  return callAction(
    action,
    (payload ?? {}) as ActionPayloadMap[N],
    getState().staff?.id ?? null,
    managerPin,
  ) as Promise<ModuleReply<N, T>>;
}

// Like callModule, but a failure goes into the store's error and yields undefined. The login
// text is shown like any other here; the next store action or poll locks the application.
export async function runModule<T = never, N extends ActionName = ActionName>(
  action: N,
  ...args: ModuleCallArgs<N>
): Promise<ModuleReply<N, T> | undefined> {
  try {
    const result = await callModule<T, N>(action, ...args);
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
export function useModuleList<T = never, N extends ActionName = ActionName>(
  action: N,
  payload: ActionPayloadMap[N] = {} as ActionPayloadMap[N],
  intervalMs: number = 0,
): ModuleList<ModuleReply<N, T>> {
  type Reply = ModuleReply<N, T>;
  const [data, setData] = useState<Reply | undefined>(undefined);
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
        const result = (await callAction(
          action,
          JSON.parse(payloadText) as ActionPayloadMap[N],
          current.staff.id,
        )) as Reply;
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
