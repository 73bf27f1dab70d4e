// The screens and overlays that the frame shows. A screen joins the application by being listed
// here; the navigation offers only the screens listed.

import type { ComponentType } from "react";
import type { Screen } from "../store/core";
import { CashSheet } from "../screens/cash/CashSheet";
import { FloorScreen } from "../screens/floor/FloorScreen";
import { SearchDialog } from "../screens/floor/SearchDialog";
import { KitchenBoard } from "../screens/kitchen/KitchenBoard";
import { ManagerApprovalDialog } from "../screens/order/ManagerApprovalDialog";
import { MoveTablePicker } from "../screens/order/MoveTablePicker";
import { OrderScreen } from "../screens/order/OrderScreen";
import { PaymentScreen } from "../screens/payment/PaymentScreen";

export const SCREENS: Partial<Record<Screen, ComponentType>> = {
  floor: FloorScreen,
  order: OrderScreen,
  kitchen: KitchenBoard,
};

// Overlays drawn by the frame above the screen, in this order, each while its store flag says so.
export const PaymentOverlay: ComponentType = PaymentScreen;
export const SearchOverlay: ComponentType = SearchDialog;
export const MoveTableOverlay: ComponentType = MoveTablePicker;
export const ManagerApprovalOverlay: ComponentType = ManagerApprovalDialog;
export const CashOverlay: ComponentType = CashSheet;
