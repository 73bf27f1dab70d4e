// The administration screen's tabs: their keys, labels and groups in the order the tab list shows
// them, which of them a member sees, and what the frame hands to every page it mounts.

import type { Category, Staff, StaffRole, ZoneWithTables } from "../../api/types";

// The groups as written, each tab's key kept as its literal so that the keys' type follows them.
const GROUPS = [
  {
    label: "Menü",
    tabs: [
      { key: "products", label: "Ürünler" },
      { key: "categories", label: "Kategoriler" },
      { key: "modifiers", label: "Seçenekler" },
      { key: "campaigns", label: "Kampanyalar" },
      { key: "translations", label: "Menü çevirisi" },
      { key: "central", label: "Merkezden menü" },
    ],
  },
  {
    label: "Müşteri",
    tabs: [
      { key: "customers", label: "Müşteriler" },
      { key: "gifts", label: "Hediye kartı" },
      { key: "care", label: "Doğum günü ve anket" },
      { key: "qr", label: "QR kodları" },
    ],
  },
  {
    label: "Stok ve maliyet",
    tabs: [
      { key: "recipes", label: "Reçeteler" },
      { key: "goods", label: "Mal kabul" },
      { key: "alerts", label: "Kritik stok" },
      { key: "stockplan", label: "Sipariş önerisi" },
      { key: "transfers", label: "Şube aktarımı" },
      { key: "purchasing", label: "Alış ve tedarikçi" },
      { key: "waste", label: "Fire ve sayım" },
      { key: "expenses", label: "Giderler" },
    ],
  },
  {
    label: "İşletme",
    tabs: [
      { key: "tables", label: "Masalar" },
      { key: "staff", label: "Personel" },
      { key: "people", label: "Hakediş ve izin" },
      { key: "permissions", label: "Yetkiler" },
      { key: "printers", label: "Yazıcılar" },
      { key: "backup", label: "Yedek" },
      { key: "settings", label: "Ayarlar" },
    ],
  },
] as const satisfies readonly {
  label: string;
  tabs: readonly { key: string; label: string }[];
}[];

export type AdminTabKey = (typeof GROUPS)[number]["tabs"][number]["key"];

export interface AdminTab {
  key: AdminTabKey;
  label: string;
}

export interface AdminTabGroup {
  label: string;
  tabs: readonly AdminTab[];
}

export const ADMIN_GROUPS: readonly AdminTabGroup[] = GROUPS;

export const ADMIN_TABS: readonly AdminTab[] = ADMIN_GROUPS.flatMap((group) => group.tabs);

export const FIRST_TAB: AdminTabKey = "products";

// The tabs only an administrator sees.
const ADMIN_ONLY_TABS: ReadonlySet<AdminTabKey> = new Set(["staff"]);

// The groups with the tabs a member of the role sees, among those whose page this build holds;
// a group left without a tab is left out.
export function visibleGroups(
  role: StaffRole | null | undefined,
  built: (key: AdminTabKey) => boolean,
): AdminTabGroup[] {
  const groups: AdminTabGroup[] = [];
  for (const group of ADMIN_GROUPS) {
    const tabs = group.tabs.filter(
      (tab) => built(tab.key) && (role === "ADMIN" || !ADMIN_ONLY_TABS.has(tab.key)),
    );
    if (tabs.length > 0) groups.push({ label: group.label, tabs });
  }
  return groups;
}

// The tab shown: the chosen one while the member sees it, else the first one seen.
export function shownTab(
  chosen: AdminTabKey,
  groups: readonly AdminTabGroup[],
): AdminTabKey | null {
  const tabs = groups.flatMap((group) => group.tabs);
  if (tabs.some((tab) => tab.key === chosen)) return chosen;
  return tabs.length > 0 ? tabs[0].key : null;
}

// What the frame hands to every page it mounts. Pages take what they need and ignore the rest.
export interface AdminPageProps {
  // The catalogue of `get_catalog`: every category with its products, inactive ones included.
  catalog: Category[];
  // Loads the catalogue again; pages call it after changing products, their stock or costs.
  onCatalogChanged: () => Promise<void>;
  // The logged-in member's id, for the commands that take it as `staff_id`.
  staffId: number | null;
  // The logged-in member's role; pages show less to members who are not administrators.
  role: StaffRole | null;
  // The store's floor zones with their tables.
  zones: ZoneWithTables[];
  // The staff list of `get_staff_list`; loaded only while the staff tab is shown.
  staffList: Staff[];
  // Loads the staff list again after a save.
  onStaffChanged: () => Promise<void>;
}
