// The line above the staff application that says how it is connected when that is not the
// normal case: the browser preview (nothing is kept, and the line cannot be closed), or a program
// that does not answer at the moment, which is probed again every few seconds until it does.

import { useEffect, useSyncExternalStore } from "react";
import {
  onTransportChange,
  probeLanServer,
  transportMode,
  UNREACHABLE_TEXT,
} from "../api/transport";

export const PREVIEW_BANNER_TEXT = "Tarayıcı önizlemesi: kayıtlar saklanmaz";
export const REPROBE_MS = 3000;

export function TransportBanner() {
  const mode = useSyncExternalStore(onTransportChange, transportMode, transportMode);

  useEffect(() => {
    if (mode !== "unreachable") return;
    const timer = setInterval(() => void probeLanServer(), REPROBE_MS);
    return () => clearInterval(timer);
  }, [mode]);

  if (mode === "preview") {
    return (
      <p className="transport-banner preview" role="status">
        {PREVIEW_BANNER_TEXT}
      </p>
    );
  }
  if (mode === "unreachable") {
    return (
      <p className="transport-banner unreachable" role="alert">
        {UNREACHABLE_TEXT}
      </p>
    );
  }
  return null;
}
