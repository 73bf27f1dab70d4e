// A modal sheet over a dimmed backdrop: anchored at the bottom on narrow screens, centred on
// wider ones. Escape anywhere in the page, a click on the backdrop and the close button all
// close it; with two dialogs open, Escape closes both.

import { useEffect, useId, useRef, type ReactNode } from "react";
import { IconButton } from "./Icon";

export const CLOSE_LABEL = "Kapat";

export interface DialogProps {
  title: ReactNode;
  subtitle?: ReactNode;
  onClose: () => void;
  wide?: boolean;
  children?: ReactNode;
}

export function Dialog({ title, subtitle, onClose, wide = false, children }: DialogProps) {
  const close = useRef(onClose);
  close.current = onClose;
  // The heading names the dialog for screen readers; the subtitle, when there is one, describes it.
  const titleId = useId();
  const subtitleId = useId();
  const hasSubtitle = subtitle !== undefined && subtitle !== null;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div
      className="dialog-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <section
        className={wide ? "dialog wide" : "dialog"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={hasSubtitle ? subtitleId : undefined}
      >
        <header className="dialog-head">
          <div className="dialog-titles">
            <h2 className="dialog-title" id={titleId}>
              {title}
            </h2>
            {hasSubtitle ? (
              <p className="dialog-subtitle" id={subtitleId}>
                {subtitle}
              </p>
            ) : null}
          </div>
          <IconButton icon="close" label={CLOSE_LABEL} onClick={onClose} />
        </header>
        <div className="dialog-body">{children}</div>
      </section>
    </div>
  );
}
