// The translation page's working rows and the shared-menu page's texts.

import { formatDateTime } from "../../format";

export interface TranslationRow {
  kind: string;
  ref_id: number;
  source: string;
  source_description: string;
  name: string;
  description: string;
}

export const LANGUAGES = [
  ["en", "İngilizce"],
  ["de", "Almanca"],
  ["ru", "Rusça"],
  ["ar", "Arapça"],
] as const;

export type Language = (typeof LANGUAGES)[number][0];

const KIND_LABELS: Record<string, string> = {
  CATEGORY: "Kategori",
  PRODUCT: "Ürün",
  GROUP: "Seçenek grubu",
  MODIFIER: "Seçenek",
  PORTION: "Porsiyon",
};

export function kindLabel(kind: string): string {
  return KIND_LABELS[kind] ?? kind;
}

export function translatedCount(rows: readonly TranslationRow[]): string {
  const done = rows.filter((row) => row.name.trim() !== "").length;
  return `${done} / ${rows.length} çevrildi`;
}

// The working rows whose name or description differs from the loaded row at the same place.
export function changedRows(
  working: readonly TranslationRow[],
  loaded: readonly TranslationRow[],
): TranslationRow[] {
  return working.filter((row, index) => {
    const before = loaded[index];
    return (
      before === undefined || row.name !== before.name || row.description !== before.description
    );
  });
}

export const NO_CHANGE_TEXT = "Değişiklik yok";

export function savedCountText(count: number): string {
  return `${count} çeviri kaydedildi`;
}

export interface MenuSource {
  branch: string | null;
  published_at: number | null;
}

export function menuSourceText(source: MenuSource | null): string {
  if (source === null) return "Klasörde yayımlanmış menü yok.";
  const when = source.published_at === null ? "" : formatDateTime(source.published_at);
  return `Klasördeki menü: ${source.branch ?? ""} · ${when}`;
}

export interface ImportResult {
  added: number;
  updated: number;
  hidden: number;
}

export function importText(result: ImportResult): string {
  return `${result.added} ürün eklendi, ${result.updated} güncellendi, ${result.hidden} satıştan kalktı`;
}
