// The page each administration tab mounts, by its key. A tab whose page is null is not built
// yet: the frame leaves it out of the tab list. Adding a page is its component here.

import type { ComponentType } from "react";
import type { AdminPageProps, AdminTabKey } from "./adminTabs";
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
  customers: null,
  gifts: null,
  care: null,
  qr: QrSheet,
  recipes: null,
  goods: null,
  alerts: null,
  stockplan: null,
  transfers: null,
  purchasing: null,
  waste: null,
  expenses: null,
  tables: TablesPage,
  staff: StaffPage,
  people: PeoplePage,
  permissions: PermissionsPage,
  printers: PrintersPage,
  backup: null,
  settings: SettingsPage,
};

export function pageBuilt(key: AdminTabKey): boolean {
  return ADMIN_PAGES[key] !== null;
}
