// The page each administration tab mounts, by its key. A tab whose page is null is not built
// yet: the frame leaves it out of the tab list. Adding a page is its component here.

import type { ComponentType } from "react";
import type { AdminPageProps, AdminTabKey } from "./adminTabs";
import { BackupPage } from "./backup/BackupPage";
import { CarePage } from "./care/CarePage";
import { CustomersPage } from "./customers/CustomersPage";
import { GiftCardsPage } from "./customers/GiftCardsPage";
import { ExpensesPage } from "./purchasing/ExpensesPage";
import { PurchasingPage } from "./purchasing/PurchasingPage";
import { StockPlanPage } from "./purchasing/StockPlanPage";
import { AlertsPage } from "./stock/AlertsPage";
import { GoodsPage } from "./stock/GoodsPage";
import { RecipesPage } from "./stock/RecipesPage";
import { TransfersPage } from "./stock/TransfersPage";
import { WastePage } from "./stock/WastePage";
import { CampaignsPage } from "./CampaignsPage";
import { CategoriesPage } from "./CategoriesPage";
import { CentralMenuPage } from "./CentralMenuPage";
import { ModifiersPage } from "./ModifiersPage";
import { PeoplePage } from "./PeoplePage";
import { PermissionsPage } from "./PermissionsPage";
import { PrintersPage } from "./PrintersPage";
import { ProductsPage } from "./ProductsPage";
import { QrSheet } from "./QrSheet";
import { SettingsPage } from "./SettingsPage";
import { StaffPage } from "./StaffPage";
import { TranslationsPage } from "./TranslationsPage";
import { TablesPage } from "./TablesPage";

export const ADMIN_PAGES: Readonly<Record<AdminTabKey, ComponentType<AdminPageProps> | null>> = {
  products: ProductsPage,
  categories: CategoriesPage,
  modifiers: ModifiersPage,
  campaigns: CampaignsPage,
  translations: TranslationsPage,
  central: CentralMenuPage,
  customers: CustomersPage,
  gifts: GiftCardsPage,
  care: CarePage,
  qr: QrSheet,
  recipes: RecipesPage,
  goods: GoodsPage,
  alerts: AlertsPage,
  stockplan: StockPlanPage,
  transfers: TransfersPage,
  purchasing: PurchasingPage,
  waste: WastePage,
  expenses: ExpensesPage,
  tables: TablesPage,
  staff: StaffPage,
  people: PeoplePage,
  permissions: PermissionsPage,
  printers: PrintersPage,
  backup: BackupPage,
  settings: SettingsPage,
};

export function pageBuilt(key: AdminTabKey): boolean {
  return ADMIN_PAGES[key] !== null;
}
