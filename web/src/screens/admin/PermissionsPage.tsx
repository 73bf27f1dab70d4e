// The role permissions ("Yetkiler"): which sensitive operations cashiers and waiters may do
// without a manager's PIN. Everyone sees the table; only an administrator changes and saves it.

import { useEffect, useState } from "react";
import { useModuleList, runModule } from "../../store/modules";
import { showNotice } from "../../store/actions";
import { Section, primaryButtonClass } from "../../ui";
import type { AdminPageProps } from "./adminTabs";
import {
  boxDisabled,
  grantsOf,
  toggleGrant,
  type GrantRole,
  type PermissionRow,
} from "./peopleLogic";

export const PERMISSIONS_SAVED_TEXT = "Yetkiler kaydedildi";

const COLUMNS: readonly (readonly [GrantRole, string])[] = [
  ["CASHIER", "Kasiyer"],
  ["WAITER", "Garson"],
];

export function PermissionsPage({ role }: AdminPageProps) {
  const admin = role === "ADMIN";
  const { data, reload } = useModuleList<PermissionRow[]>("permissions");
  const [rows, setRows] = useState<PermissionRow[]>([]);
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    if (data !== undefined) setRows(data);
  }, [data]);

  const save = async () => {
    setSaving(true);
    const saved = await runModule("save_permissions", { grants: grantsOf(rows) });
    setSaving(false);
    if (saved === undefined) return;
    showNotice(PERMISSIONS_SAVED_TEXT);
    await reload();
  };

  return (
    <Section
      title="Rol yetkileri"
      hint="Yönetici her şeyi yapar. İşaretlenmeyen işlemde kasiyer ve garson yönetici PIN'i ister. Her işlem kimin yaptığıyla kayda geçer."
      action={
        admin ? (
          <button
            type="button"
            className={primaryButtonClass}
            disabled={saving}
            onClick={() => void save()}
          >
            Kaydet
          </button>
        ) : undefined
      }
    >
      {/* A wide table scrolls sideways on a phone; the keyboard scrolls it once it has the focus. */}
      <div className="card admin-table-card" tabIndex={0} role="region" aria-label="Yetki tablosu">
        <table className="admin-table">
          <thead>
            <tr>
              <th>İşlem</th>
              {COLUMNS.map(([, label]) => (
                <th key={label}>{label}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.key}>
                <td>{row.label}</td>
                {COLUMNS.map(([column, label]) => (
                  <td key={column} className="admin-cell-center">
                    <input
                      type="checkbox"
                      className="admin-check"
                      aria-label={`${row.label} · ${label}`}
                      checked={row.roles.includes(column)}
                      disabled={boxDisabled(row.key, column, admin)}
                      onChange={() => setRows((current) => toggleGrant(current, row.key, column))}
                    />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Section>
  );
}
