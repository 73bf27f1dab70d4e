import { describe, expect, it } from "vitest";
import { copyHint, entryDetail, folderSavedText, restoredText, sizeKb } from "./backupLogic";

describe("backup entries", () => {
  it.each([
    [1, 1],
    [1024, 1],
    [1025, 2],
    [10 * 1024, 10],
  ])("%i bytes show %i KB", (bytes, kb) => {
    expect(sizeKb(bytes)).toBe(kb);
  });

  it.each([
    ["COPY", "İkinci klasör · 2 KB · zelvorin-1.db"],
    ["LOCAL", "Bu bilgisayar · 2 KB · zelvorin-1.db"],
  ])("a %s entry reads %s", (source, text) => {
    expect(entryDetail({ name: "zelvorin-1.db", source, created_at: 0, size_bytes: 2000 })).toBe(
      text,
    );
  });

  it("the restore notice names the backup's time and the saved copy", () => {
    const text = restoredText(
      { name: "a.db", source: "LOCAL", created_at: 1_767_000_000, size_bytes: 1 },
      "/tmp/once.db",
    );
    expect(text).toMatch(/^.+ yedeği geri yüklendi\. Önceki hal saklandı: \/tmp\/once\.db$/);
    expect(text).toContain("2025");
  });
});

describe("the second folder", () => {
  it.each([
    ["/mnt/usb", "Her yedek bu klasöre de kopyalanır.", "İkinci yedek klasörü kaydedildi"],
    [
      null,
      "Kapalı. USB bellek, harici disk veya bulut klasörünün tam yolunu yaz.",
      "İkinci yedek kapatıldı",
    ],
  ])("with %s the hint and notice read %s / %s", (dir, hint, notice) => {
    expect(copyHint(dir)).toBe(hint);
    expect(folderSavedText(dir)).toBe(notice);
  });
});
