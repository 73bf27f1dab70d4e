// The loader of a report tab's module action. Like the shared module-list loader it loads while
// a member is logged in and the lock is not shown, at once and whenever the action, the payload's
// JSON text or the member changes, never on a timer, and drops answers that arrive after a newer
// load began. Unlike it, the figures of an earlier span do not stay on screen under the dates of
// a new one: a change of payload empties the data until its answer comes, and a failed load
// leaves the section empty with the failure in the error toast. A reload after a change made on
// the tab (a payout, a correction) keeps the shown data until the new answer replaces it.

import { useCallback, useEffect, useRef, useState } from "react";
import { failureText, getState, setState, useStore } from "../../store/core";
import type { ActionName, ActionPayloadMap } from "../../api/generated/actions";
import { callModule, LIST_FAILED_TEXT, type ModuleList } from "../../store/modules";

export function useReportList<T = unknown>(
  action: ActionName,
  payload: ActionPayloadMap[ActionName] = {},
): ModuleList<T> {
  const [data, setData] = useState<T | undefined>(undefined);
  const staffId = useStore((s) => s.staff?.id ?? null);
  const locked = useStore((s) => s.pinLocked);
  const payloadText = JSON.stringify(payload ?? {});
  const generation = useRef(0);

  const load = useCallback(async () => {
    const current = getState();
    if (current.staff === null || current.pinLocked) return;
    const asked = generation.current;
    try {
      const result = (await callModule<T>(action, JSON.parse(payloadText) as typeof payload)) as T;
      if (asked === generation.current) setData(result);
    } catch (failure) {
      if (asked !== generation.current) return;
      setData(undefined);
      setState({ error: failureText(failure, LIST_FAILED_TEXT) });
    }
  }, [action, payloadText]);

  useEffect(() => {
    generation.current += 1;
    setData(undefined);
    if (staffId === null || locked) return;
    void load();
  }, [load, staffId, locked]);

  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  return { data, reload: load };
}
