// Pure rules of the backup and restore page: how backup times and sizes read, and the texts of
// the second folder and of a restore.

export const STATUS_FAILED_TEXT = "yedek okunamadı";
export const BACKUP_FAILED_TEXT = "yedek alınamadı";
export const FOLDER_FAILED_TEXT = "klasör kaydedilemedi";
export const LIST_FAILED_TEXT = "yedekler okunamadı";
export const RESTORE_FAILED_TEXT = "geri yüklenemedi";
export const NO_BACKUP_TEXT = "Henüz yedek yok";

const TIME_ZONE = "Europe/Istanbul";
const shortFormat = new Intl.DateTimeFormat("tr-TR", {
  timeZone: TIME_ZONE,
  dateStyle: "short",
  timeStyle: "short",
});
const mediumFormat = new Intl.DateTimeFormat("tr-TR", {
  timeZone: TIME_ZONE,
  dateStyle: "medium",
  timeStyle: "short",
});

export interface BackupEntryLike {
  name: string;
  source: string;
  created_at: number;
  size_bytes: number;
}

export function shortBackupTime(unixSeconds: number): string {
  return shortFormat.format(new Date(unixSeconds * 1000));
}

export function backupTime(unixSeconds: number): string {
  return mediumFormat.format(new Date(unixSeconds * 1000));
}

export function sizeKb(bytes: number): number {
  return Math.ceil(bytes / 1024);
}

export function entryDetail(entry: BackupEntryLike): string {
  const place = entry.source === "COPY" ? "İkinci klasör" : "Bu bilgisayar";
  return `${place} · ${sizeKb(entry.size_bytes)} KB · ${entry.name}`;
}

export function copyHint(copyDir: string | null | undefined): string {
  return copyDir
    ? "Her yedek bu klasöre de kopyalanır."
    : "Kapalı. USB bellek, harici disk veya bulut klasörünün tam yolunu yaz.";
}

export function folderSavedText(copyDir: string | null | undefined): string {
  return copyDir ? "İkinci yedek klasörü kaydedildi" : "İkinci yedek kapatıldı";
}

export function restoreWarning(entry: BackupEntryLike): string {
  return `${backupTime(entry.created_at)} sonrasındaki satış, kasa ve menü değişiklikleri ekrandan kalkar. Tabletlerde açık işlem olmasın.`;
}

export function restoredText(entry: BackupEntryLike, savedPath: string): string {
  return `${backupTime(entry.created_at)} yedeği geri yüklendi. Önceki hal saklandı: ${savedPath}`;
}

export function entryKey(entry: BackupEntryLike): string {
  return `${entry.source}/${entry.name}`;
}
