// The main navigation ("Ana menü"): a column at the left from 768 px, a bar at the bottom below.
// Items whose screens are not part of the application are left out rather than shown disabled.

import type { ReactNode } from "react";
import { Icon, type IconName } from "../ui/Icon";
import { themeToggleLabel, toggleTheme, useTheme } from "../ui/theme";
import { formatDeviceClock } from "../format/time";
import { roleLabel } from "../format/words";
import { isManagerRole, useStore, type Screen } from "../store/core";
import {
  lockStaff,
  showAdmin,
  showBooking,
  showCash,
  showDelivery,
  showFloor,
  showKitchen,
  showReports,
} from "../store/actions";
import { Logo } from "./Logo";

export const LOW_STOCK_SUFFIX = " kalem azaldı";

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

export interface NavigationProps {
  // The screens that this build of the application holds.
  available: ReadonlySet<Screen>;
}

export function Navigation({ available }: NavigationProps) {
  const screen = useStore((s) => s.screen);
  const cashOpen = useStore((s) => s.cashOpen);
  const sessionOpen = useStore((s) => s.cash.session?.status === "OPEN");
  const kitchenCount = useStore((s) => s.openKitchenCount);
  const lowStock = useStore((s) => s.lowStockCount);
  const staff = useStore((s) => s.staff);
  const theme = useTheme();
  const toggle = themeToggleLabel(theme);
  const manager = isManagerRole(staff);

  return (
    <nav className="nav" aria-label="Ana menü">
      <div className="nav-brand wide-only">
        <Logo size={40} />
        <span className="nav-name">Zelvorin</span>
        <NavClock />
      </div>
      <NavButton
        icon="tables"
        label="Salon"
        active={screen === "floor" || screen === "order"}
        onPress={() => void showFloor()}
      />
      {available.has("delivery") ? (
        <NavButton
          icon="scooter"
          label="Paket"
          wideOnly
          active={screen === "delivery"}
          onPress={showDelivery}
        />
      ) : null}
      {available.has("booking") ? (
        <NavButton
          icon="calendar"
          label="Rezervasyon"
          wideOnly
          active={screen === "booking"}
          onPress={showBooking}
        />
      ) : null}
      {available.has("kitchen") ? (
        <NavButton
          icon="kitchen"
          label="Mutfak"
          active={screen === "kitchen"}
          badge={kitchenCount}
          onPress={() => void showKitchen()}
        />
      ) : null}
      <NavButton
        icon="cash"
        label={sessionOpen ? "Kasa açık" : "Kasa kapalı"}
        active={cashOpen}
        dot={!sessionOpen}
        onPress={() => void showCash()}
      />
      {manager && available.has("reports") ? (
        <NavButton
          icon="reports"
          label="Raporlar"
          active={screen === "reports"}
          onPress={showReports}
        />
      ) : null}
      {manager && available.has("admin") ? (
        <NavButton
          icon="settings"
          label="Yönetim"
          active={screen === "admin"}
          badge={lowStock}
          title={lowStock > 0 ? `${lowStock}${LOW_STOCK_SUFFIX}` : undefined}
          onPress={showAdmin}
        />
      ) : null}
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
