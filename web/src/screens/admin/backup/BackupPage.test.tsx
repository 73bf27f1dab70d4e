import { beforeEach, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import type { StaffRole } from "../../../api/types";
import { resetStore, setState } from "../../../store/core";
import { BackupPage } from "./BackupPage";

beforeEach(() => resetStore(0));

describe("the backup page by role", () => {
  it.each([
    ["ADMIN", true],
    ["CASHIER", false],
  ] as const)("a %s sees the folder field: %s, and always Yedek Al", (role: StaffRole, admin) => {
    setState({ staff: { id: 2, name: "Can", role, default_pins: false }, pinLocked: false });
    const html = renderToStaticMarkup(<BackupPage staffId={2} />);
    expect(html).toContain(">Yedek Al</button>");
    expect(html.includes('aria-label="İkinci yedek klasörü"')).toBe(admin);
  });
});
