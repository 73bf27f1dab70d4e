// Collects the digits of one scanner burst. A keyboard-wedge scanner types a whole code faster
// than one key per 60 ms, so a longer pause means the digits came from a person and are dropped.

export const BARCODE_KEY_GAP_MS = 60;
export const BARCODE_MIN_DIGITS = 6;

export interface BarcodeKeyResult {
  // The code to send, when this key completed one.
  code: string | null;
  // Enter that completed a code must not also reach the page (it would press a focused button).
  preventDefault: boolean;
}

export class BarcodeBuffer {
  private digits_ = "";
  private lastKeyAt_: number | null = null;

  key(key: string, atMs: number): BarcodeKeyResult {
    if (this.lastKeyAt_ !== null && atMs - this.lastKeyAt_ > BARCODE_KEY_GAP_MS) this.digits_ = "";
    this.lastKeyAt_ = atMs;
    if (/^[0-9]$/.test(key)) {
      this.digits_ += key;
      return { code: null, preventDefault: false };
    }
    if (key === "Enter") {
      const digits = this.digits_;
      this.digits_ = "";
      if (digits.length >= BARCODE_MIN_DIGITS) return { code: digits, preventDefault: true };
    }
    return { code: null, preventDefault: false };
  }
}

// Keys typed into a field belong to the field, never to the scanner.
export function isTypingTarget(target: EventTarget | null): boolean {
  if (target === null || typeof target !== "object") return false;
  const element = target as { tagName?: string; isContentEditable?: boolean };
  const tag = (element.tagName ?? "").toUpperCase();
  return tag === "INPUT" || tag === "TEXTAREA" || element.isContentEditable === true;
}
