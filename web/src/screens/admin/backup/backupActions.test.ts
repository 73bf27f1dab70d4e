import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installPreviewBackend, type CommandArgs } from "../../../api/transport";
import { getState, resetStore, setState } from "../../../store/core";
import { restoreFrom } from "./backupActions";

let calls: [string, CommandArgs][] = [];
const entry = {
  name: "zelvorin-2026.db",
  source: "COPY",
  created_at: 1_767_000_000,
  size_bytes: 9,
};

beforeEach(() => {
  resetStore(0);
  calls = [];
  setState({
    staff: { id: 1, name: "Yönetici", role: "ADMIN", default_pins: false },
    pinLocked: false,
    screen: "admin",
    lowStockCount: 2,
  });
});

afterEach(() => installPreviewBackend(null));

describe("restoring a backup", () => {
  it("locks the application and leaves a lasting notice with the saved copy", async () => {
    installPreviewBackend((command, args) => {
      calls.push([command, args]);
      return "/veri/onceki.db";
    });
    expect(await restoreFrom(entry, 1)).toEqual({ restored: true, text: null });
    expect(calls).toEqual([
      ["restore_backup", { name: "zelvorin-2026.db", source: "COPY", staff_id: 1 }],
    ]);
    const s = getState();
    expect(s.pinLocked).toBe(true);
    expect(s.staff).toBeNull();
    expect(s.screen).toBe("floor");
    expect(s.changeNotice).toMatch(
      / yedeği geri yüklendi\. Önceki hal saklandı: \/veri\/onceki\.db$/,
    );
  });

  it.each([
    ["the core's text", "yedeği yalnız yönetici geri yükler", "yedeği yalnız yönetici geri yükler"],
    ["the page's own text when the failure has none", "", "geri yüklenemedi"],
  ])("a refusal leaves the member logged in and gives %s", async (_, thrown, shown) => {
    installPreviewBackend(() => {
      throw new Error(thrown);
    });
    expect(await restoreFrom(entry, 1)).toEqual({ restored: false, text: shown });
    expect(getState().pinLocked).toBe(false);
    expect(getState().changeNotice).toBeNull();
  });

  it("the login text locks without a text for the card", async () => {
    installPreviewBackend(() => {
      throw new Error("önce PIN ile giriş yap");
    });
    expect(await restoreFrom(entry, 1)).toEqual({ restored: false, text: null });
    expect(getState().pinLocked).toBe(true);
  });
});
