// The administration screen ("Yönetim"): the tab list in its four groups (a side column on wide
// screens, a scrolling strip on narrow ones) and the page of the current tab. The frame keeps the
// catalogue and, while the staff tab shows, the staff list, and hands them to the pages.

import { useCallback, useEffect, useRef, useState } from "react";
import type { Category, Staff } from "../../api/types";
import { useStore } from "../../store/core";
import { ADMIN_PAGES, pageBuilt } from "./adminPages";
import { loadCatalog, loadStaffList } from "./adminFrame";
import { FIRST_TAB, shownTab, visibleGroups, type AdminTab, type AdminTabKey } from "./adminTabs";
import "./admin.css";

interface TabButtonProps {
  tab: AdminTab;
  current: boolean;
  badge: number;
  onSelect: (key: AdminTabKey, button: HTMLButtonElement) => void;
}

function TabButton({ tab, current, badge, onSelect }: TabButtonProps) {
  return (
    <button
      type="button"
      className={current ? "admin-tab on" : "admin-tab"}
      aria-current={current ? "page" : undefined}
      onClick={(event) => onSelect(tab.key, event.currentTarget)}
    >
      <span>{tab.label}</span>
      {badge > 0 ? <span className="admin-tab-badge num">{badge}</span> : null}
    </button>
  );
}

export function AdminScreen() {
  const staffId = useStore((s) => s.staff?.id ?? null);
  const role = useStore((s) => s.staff?.role ?? null);
  const zones = useStore((s) => s.zones);
  const lowStock = useStore((s) => s.lowStockCount);
  const [chosen, setChosen] = useState<AdminTabKey>(FIRST_TAB);
  const [catalog, setCatalog] = useState<Category[]>([]);
  const [staffList, setStaffList] = useState<Staff[]>([]);
  const member = useRef(staffId);
  member.current = staffId;

  const groups = visibleGroups(role, pageBuilt);
  const current = shownTab(chosen, groups);

  const reloadCatalog = useCallback(async () => {
    const asked = member.current;
    const answer = await loadCatalog(asked);
    if (answer !== undefined && member.current === asked) setCatalog(answer);
  }, []);

  const reloadStaff = useCallback(async () => {
    const asked = member.current;
    const answer = await loadStaffList(asked);
    if (answer !== undefined && member.current === asked) setStaffList(answer);
  }, []);

  useEffect(() => {
    if (staffId !== null) void reloadCatalog();
  }, [staffId, reloadCatalog]);

  useEffect(() => {
    if (staffId !== null && current === "staff") void reloadStaff();
  }, [staffId, current, reloadStaff]);

  const select = (key: AdminTabKey, button: HTMLButtonElement) => {
    setChosen(key);
    button.scrollIntoView?.({ inline: "center", block: "nearest" });
  };

  const Page = current === null ? null : ADMIN_PAGES[current];
  const pageLabel =
    groups.flatMap((group) => group.tabs).find((tab) => tab.key === current)?.label ?? "Yönetim";
  return (
    <div className="admin">
      <nav className="admin-tabs" aria-label="Yönetim sekmeleri">
        {groups.map((group) => (
          <div key={group.label} className="admin-tab-group">
            <h2 className="admin-group-label">{group.label}</h2>
            {group.tabs.map((tab) => (
              <TabButton
                key={tab.key}
                tab={tab}
                current={tab.key === current}
                badge={tab.key === "alerts" ? lowStock : 0}
                onSelect={select}
              />
            ))}
          </div>
        ))}
      </nav>
      {/* The page scrolls on its own; it takes the focus so that the keyboard can scroll it
          even when none of its controls can (a cashier's read-only settings). */}
      <section className="admin-page" tabIndex={0} aria-label={pageLabel}>
        {Page ? (
          <Page
            key={current ?? ""}
            catalog={catalog}
            onCatalogChanged={reloadCatalog}
            staffId={staffId}
            role={role}
            zones={zones}
            staffList={staffList}
            onStaffChanged={reloadStaff}
          />
        ) : null}
      </section>
    </div>
  );
}
