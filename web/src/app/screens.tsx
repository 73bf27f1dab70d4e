// The components of the registry's screens and overlays, by their names in the registry. A screen
// or overlay whose component is null is not built yet: the frame never draws it and the
// navigation leaves its item out. The administration and the reports are fetched when first
// opened (lazyScreen); everything on the road of the floor, the order, the payment and the kitchen
// comes with the application itself.

import type { ComponentType } from "react";
import { OVERLAY_NAMES, SCREEN_NAMES, type View } from "../store/screens";
import { BookingScreen } from "../screens/booking/BookingScreen";
import { CashSheet } from "../screens/cash/CashSheet";
import { DeliveryScreen } from "../screens/delivery/DeliveryScreen";
import { FloorScreen } from "../screens/floor/FloorScreen";
import { SearchDialog } from "../screens/floor/SearchDialog";
import { KitchenBoard } from "../screens/kitchen/KitchenBoard";
import { ManagerApprovalDialog } from "../screens/order/ManagerApprovalDialog";
import { MoveTablePicker } from "../screens/order/MoveTablePicker";
import { OrderScreen } from "../screens/order/OrderScreen";
import { PaymentScreen } from "../screens/payment/PaymentScreen";
import { lazyScreen } from "./lazyScreen";

const AdminScreen = lazyScreen(() =>
  import("../screens/admin/AdminScreen").then((module) => module.AdminScreen),
);
const ReportsScreen = lazyScreen(() =>
  import("../screens/reports/ReportsScreen").then((module) => module.ReportsScreen),
);

export const COMPONENTS: Readonly<Record<View, ComponentType | null>> = {
  floor: FloorScreen,
  order: OrderScreen,
  delivery: DeliveryScreen,
  booking: BookingScreen,
  kitchen: KitchenBoard,
  reports: ReportsScreen,
  admin: AdminScreen,
  payment: PaymentScreen,
  search: SearchDialog,
  moveTable: MoveTablePicker,
  managerApproval: ManagerApprovalDialog,
  cash: CashSheet,
};

// The names of the registry that this build of the application holds.
export const AVAILABLE: ReadonlySet<View> = new Set(
  [...SCREEN_NAMES, ...OVERLAY_NAMES].filter((name) => COMPONENTS[name] !== null),
);
