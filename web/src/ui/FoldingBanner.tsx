// A warning line above the screens. On a phone it takes one line, its text cut short, and a tap
// shows it whole (another tap folds it again); from tablet width up it is shown whole. The whole
// text is always in the document, so a screen reader reads it either way.

import { useState } from "react";
import { useNarrowScreen } from "./narrow";

export interface FoldingBannerProps {
  text: string;
  // The banner's own look (its colours), beside the folding rules of "folding-banner".
  className?: string;
}

export function FoldingBanner({ text, className = "" }: FoldingBannerProps) {
  const narrow = useNarrowScreen();
  const [open, setOpen] = useState(false);
  const classes = `folding-banner ${className}`.trim();
  if (!narrow) {
    return (
      <p className={classes} role="status">
        {text}
      </p>
    );
  }
  return (
    <div className={`${classes} foldable${open ? " open" : ""}`} role="status">
      <button
        type="button"
        className="fold-toggle"
        aria-expanded={open}
        onClick={() => setOpen((shown) => !shown)}
      >
        <span className="folding-banner-text">{text}</span>
      </button>
    </div>
  );
}
