// The order screen: the ticket pane beside the menu pane on wide screens, one of them at a time
// on narrow ones. Where this device drives the customer display, it tells the display which
// order to show. Modifier groups are asked for by the parts that show options, for the
// categories they show, rather than for the whole menu on every poll.

import { useCallback, useEffect, useState } from "react";
import { callModule } from "../../store/modules";
import { hasIpcBridge } from "../../api/transport";
import { useStore } from "../../store/core";
import { DISPLAY_DEVICE_KEY, drivesDisplay } from "./display";
import { MenuPane } from "./MenuPane";
import { TicketPane } from "./TicketPane";
import "./order.css";

function readDisplayChoice(): string | null {
  try {
    return localStorage.getItem(DISPLAY_DEVICE_KEY);
  } catch {
    return null;
  }
}

function setDisplay(orderId: number | null): void {
  callModule("set_display", { order_id: orderId }).catch(() => {
    // The customer display simply keeps showing what it showed.
  });
}

function useCustomerDisplay(orderId: number | null) {
  const displayOn = useStore((s) => s.modules?.display === true);
  useEffect(() => {
    if (orderId === null || !drivesDisplay(displayOn, readDisplayChoice(), hasIpcBridge())) return;
    setDisplay(orderId);
    return () => setDisplay(null);
  }, [orderId, displayOn]);
}

export function OrderScreen() {
  const details = useStore((s) => s.order);
  const drawerOpen = useStore((s) => s.modifierDrawer !== null);
  const [pane, setPane] = useState<"menu" | "ticket">("menu");
  useCustomerDisplay(details?.order.id ?? null);

  const showMenu = useCallback(() => setPane("menu"), []);
  const showTicket = useCallback(() => setPane("ticket"), []);

  if (details === null) return null;
  const shownPane = drawerOpen ? "menu" : pane;
  return (
    <div className="order-screen" data-pane={shownPane}>
      <TicketPane details={details} onShowMenu={showMenu} />
      <MenuPane details={details} onShowTicket={showTicket} />
    </div>
  );
}
