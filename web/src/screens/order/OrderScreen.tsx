// The order screen: the ticket pane beside the menu pane on wide screens, one of them at a time
// on narrow ones. It asks for the modifier groups of every category whenever the menu changes,
// and, where this device drives the customer display, tells the display which order to show.

import { useEffect, useState } from "react";
import { callModule } from "../../api/modules";
import { hasIpcBridge } from "../../api/transport";
import { useStore } from "../../store/core";
import { DISPLAY_DEVICE_KEY, drivesDisplay } from "./display";
import { MenuPane } from "./MenuPane";
import { ensureModifiers } from "./pickingActions";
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
  const menu = useStore((s) => s.menu);
  const drawerOpen = useStore((s) => s.modifierDrawer !== null);
  const [pane, setPane] = useState<"menu" | "ticket">("menu");
  useCustomerDisplay(details?.order.id ?? null);

  useEffect(() => {
    for (const category of menu) void ensureModifiers(category.id);
  }, [menu]);

  if (details === null) return null;
  const shownPane = drawerOpen ? "menu" : pane;
  return (
    <div className="order-screen" data-pane={shownPane}>
      <TicketPane details={details} onShowMenu={() => setPane("menu")} />
      <MenuPane details={details} onShowTicket={() => setPane("ticket")} />
    </div>
  );
}
