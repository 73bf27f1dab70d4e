// Line icons in a 24 × 24 box, drawn in the current text colour.

import type { ReactNode } from "react";

export type IconName =
  | "tables"
  | "kitchen"
  | "cash"
  | "reports"
  | "settings"
  | "search"
  | "move"
  | "merge"
  | "person"
  | "scooter"
  | "calendar"
  | "bag"
  | "lock"
  | "sun"
  | "moon"
  | "back"
  | "close"
  | "plus"
  | "minus"
  | "print"
  | "percent"
  | "erase"
  | "check";

const PATHS: Record<IconName, string> = {
  tables: "M4 8h16M6 8v10M18 8v10M8 4h8M9 12h6",
  kitchen: "M6 3v8a3 3 0 0 0 3 3v7M9 3v6M12 3v8M17 3c-2 2-2 7 0 9v9",
  cash: "M3 7h18v10H3zM12 9.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5M6 10v4M18 10v4",
  reports: "M4 20V4M4 20h16M8 16v-5M12 16V8M16 16v-3",
  settings:
    "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1",
  search: "M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13M15.5 15.5L21 21",
  move: "M4 12h16M16 8l4 4l-4 4M8 8l-4 4l4 4",
  merge: "M6 4v5a5 5 0 0 0 5 5h7M18 4v5M15 11l3 3l-3 3",
  person: "M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8M4 21a8 8 0 0 1 16 0",
  scooter:
    "M6 15a3 3 0 1 0 0 6a3 3 0 1 0 0-6M18 15a3 3 0 1 0 0 6a3 3 0 1 0 0-6M9 18h6l-2-9h3M13 9h-3",
  calendar: "M4 6h16v14H4zM4 10h16M8 3v5M16 3v5",
  bag: "M5 8h14l-1 12H6zM9 8V6a3 3 0 0 1 6 0v2",
  lock: "M6 11h12v9H6zM8 11V8a4 4 0 0 1 8 0v3",
  sun: "M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8M12 2v2M12 20v2M2 12h2M20 12h2M5 5l1.5 1.5M17.5 17.5L19 19M5 19l1.5-1.5M17.5 6.5L19 5",
  moon: "M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5",
  back: "M15 5l-7 7l7 7",
  close: "M6 6l12 12M18 6L6 18",
  plus: "M12 5v14M5 12h14",
  minus: "M5 12h14",
  print: "M7 8V3h10v5M7 17H4v-8h16v8h-3M7 14h10v7H7z",
  percent: "M6 18L18 6M7 5a2 2 0 1 0 0 4a2 2 0 1 0 0-4M17 15a2 2 0 1 0 0 4a2 2 0 1 0 0-4",
  erase: "M9 5h11v14H9l-6-7zM12 9l6 6M18 9l-6 6",
  check: "M5 12.5l4.5 4.5L19 7",
};

export function Icon({ name, size = 20 }: { name: IconName; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={PATHS[name]} />
    </svg>
  );
}

export interface IconButtonProps {
  icon: IconName;
  // Both the name a screen reader reads and the tooltip.
  label: string;
  onClick: () => void;
  className?: string;
  disabled?: boolean;
  // Text shown beside the icon (the label stays the button's name).
  children?: ReactNode;
}

// A button that shows an icon, named by its label.
export function IconButton({
  icon,
  label,
  onClick,
  className = "btn icon-btn",
  disabled,
  children,
}: IconButtonProps) {
  return (
    <button
      type="button"
      className={className}
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={icon} />
      {children}
    </button>
  );
}
