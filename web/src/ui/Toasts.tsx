// The two toasts near the top of the page: the red error (6 s, or a click) and the green notice
// (its own expiry, or a click). The error stands back while a manager approval is pending, whose
// dialog shows the text itself.

import { useEffect } from "react";
import { clearNotice, dismissError } from "../store/actions";
import { useStore } from "../store/core";
import { Icon } from "./Icon";

export const ERROR_TOAST_MS = 6000;

export function Toasts() {
  const error = useStore((s) => s.error);
  const notice = useStore((s) => s.changeNotice);
  const approvalPending = useStore((s) => s.managerOverride !== null);
  const showError = error !== null && !approvalPending;

  useEffect(() => {
    if (!showError) return;
    const timer = setTimeout(dismissError, ERROR_TOAST_MS);
    return () => clearTimeout(timer);
  }, [error, showError]);

  if (!showError && notice === null) return null;
  // The live region holds the button rather than being it: a button's name is its text, which a
  // status or alert role would take away from it.
  return (
    <div className="toasts">
      {showError ? (
        <div role="alert">
          <button type="button" className="toast toast-error" onClick={dismissError}>
            <span className="toast-text">{error}</span>
            <Icon name="close" />
          </button>
        </div>
      ) : null}
      {notice !== null ? (
        <div role="status">
          <button type="button" className="toast toast-notice" onClick={clearNotice}>
            <span className="toast-text">{notice}</span>
            <Icon name="close" />
          </button>
        </div>
      ) : null}
    </div>
  );
}
