// The printers page's labels and readers.

import type { PrintJob } from "../../api/types";

export const PRINTERS_FAILED_TEXT = "yazıcılar alınamadı";
export const PRINTER_SAVE_FAILED_TEXT = "yazıcı kaydedilemedi";
export const TEST_FAILED_TEXT = "deneme yazdırılamadı";
export const RETRY_FAILED_TEXT = "yeniden yazdırılamadı";
export const RECEIPT_NOT_PRINTED_TEXT = "fiş yazdırılamadı";
export const PRINTER_SAVED_TEXT = "Yazıcı ayarı kaydedildi";

export function targetLabel(target: string): string {
  if (target === "BAR") return "Bar";
  if (target === "KITCHEN") return "Mutfak";
  return "Adisyon";
}

// A job's target as its card names it: any value the page does not know is shown unchanged.
export function jobTargetLabel(target: string): string {
  return target === "RECEIPT" || target === "BAR" || target === "KITCHEN"
    ? targetLabel(target)
    : target;
}

const STATUS_LABELS: Record<string, string> = {
  PRINTED: "Yazıldı",
  FAILED: "Yazılamadı",
  SKIPPED: "Yazıcı kapalı",
};

export function statusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status;
}

export function retryOffered(job: PrintJob): boolean {
  return job.status === "FAILED" || job.status === "SKIPPED";
}

// The port field's number: 0 when empty or not a whole number.
export function portNumber(text: string): number {
  const trimmed = text.trim();
  return /^\d+$/.test(trimmed) ? Number(trimmed) : 0;
}

// What the message line shows after a test or a retry answered with its job.
export function jobOutcome(job: PrintJob, retry: boolean): string | null {
  if (job.status === "PRINTED") return null;
  return job.error ?? (retry ? RECEIPT_NOT_PRINTED_TEXT : null);
}
