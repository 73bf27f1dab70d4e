// A folded section of the product form: its head shows the title and a summary line and opens
// or closes the body, which is drawn only while open.

import { useState, type ReactNode } from "react";

export interface FoldProps {
  title: ReactNode;
  summary: ReactNode;
  children: ReactNode;
}

export function Fold({ title, summary, children }: FoldProps) {
  const [open, setOpen] = useState(false);
  return (
    <section className="admin-fold">
      <button
        type="button"
        className="admin-fold-head"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <span>{title}</span>
        <span className="muted">{summary}</span>
      </button>
      {open ? <div className="admin-fold-body">{children}</div> : null}
    </section>
  );
}
