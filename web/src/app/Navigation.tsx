// The main navigation ("Ana menü"): a column at the left from 768 px, a bar at the bottom below.
// Its items come from the registry of screens, in the registry's order, for the roles it names;
// items whose screens are not part of the application are left out rather than shown disabled.

import type { ReactNode } from "react";
import { Icon, type IconName } from "../ui/Icon";
import { themeToggleLabel, toggleTheme, useTheme } from "../ui/theme";
import { formatDeviceClock } from "../format/time";
import { roleLabel } from "../format/words";
import { useStore } from "../store/core";
import { lockStaff, navigate } from "../store/actions";
import {
  navigationItems,
  navItemActive,
  navLabel,
  type NavEntry,
  type View,
} from "../store/screens";
import { Logo } from "./Logo";

interface NavButtonProps {
  icon: IconName;
  label: ReactNode;
  active?: boolean;
  onPress: () => void;
  badge?: number;
  dot?: boolean;
  title?: string;
  wideOnly?: boolean;
  above?: ReactNode;
  className?: string;
}

function NavButton({
  icon,
  label,
  active = false,
  onPress,
  badge = 0,
  dot = false,
  title,
  wideOnly,
  above,
  className,
}: NavButtonProps) {
  const classes = ["nav-item", active ? "active" : "", wideOnly ? "wide-only" : "", className ?? ""]
    .filter(Boolean)
    .join(" ");
  return (
    <button
      type="button"
      className={classes}
      aria-current={active ? "page" : undefined}
      title={title}
      onClick={onPress}
    >
      {above !== undefined ? <span className="nav-above wide-only">{above}</span> : null}
      <span className="nav-icon">
        <Icon name={icon} size={22} />
        {badge > 0 ? <span className="nav-badge num">{badge}</span> : null}
        {dot ? <span className="nav-dot" aria-hidden="true" /> : null}
      </span>
      <span className="nav-label">{label}</span>
    </button>
  );
}

function NavClock() {
  const clock = useStore((s) => formatDeviceClock(s.now));
  return <span className="nav-clock num">{clock}</span>;
}

// One item of the registry, with what it shows read from the store.
function RegistryItem({ entry }: { entry: NavEntry }) {
  const { name, nav } = entry;
  const active = useStore((s) => navItemActive(name, s));
  const label = useStore((s) => navLabel(nav, s));
  const badge = useStore((s) => nav.badge?.(s) ?? 0);
  const dot = useStore((s) => nav.dot?.(s) ?? false);
  return (
    <NavButton
      icon={nav.icon}
      label={label}
      wideOnly={nav.wideOnly}
      active={active}
      badge={badge}
      dot={dot}
      title={badge > 0 && nav.badgeTitle ? nav.badgeTitle(badge) : undefined}
      onPress={() => void navigate(name)}
    />
  );
}

export interface NavigationProps {
  // The screens and overlays that this build of the application holds.
  available: ReadonlySet<View>;
}

export function Navigation({ available }: NavigationProps) {
  const staff = useStore((s) => s.staff);
  const theme = useTheme();
  const toggle = themeToggleLabel(theme);

  return (
    <nav className="nav" aria-label="Ana menü">
      <div className="nav-brand wide-only">
        <Logo size={40} />
        <span className="nav-name">Zelvorin</span>
        <NavClock />
      </div>
      {navigationItems(staff, available).map((entry) => (
        <RegistryItem key={entry.name} entry={entry} />
      ))}
      <span className="nav-spacer" />
      <NavButton icon={toggle.icon} label={toggle.label} wideOnly onPress={toggleTheme} />
      {staff ? (
        <NavButton
          icon="lock"
          label="Kilitle"
          above={staff.name}
          title={`${staff.name} · ${roleLabel(staff.role)}`}
          onPress={lockStaff}
        />
      ) : null}
    </nav>
  );
}
