// The staff form's checks before anything is sent.

export const NAME_NEEDED_TEXT = "Ad soyad yaz";
export const PIN_INVALID_TEXT = "PIN 4 haneli sayı olmalı";

// The text that refuses the form, or null. An existing member may leave the PIN empty to keep it.
export function staffFormProblem(name: string, pin: string, existing: boolean): string | null {
  if (name.trim() === "") return NAME_NEEDED_TEXT;
  const trimmed = pin.trim();
  if (existing && trimmed === "") return null;
  return /^\d{4}$/.test(trimmed) ? null : PIN_INVALID_TEXT;
}

// What the PIN field keeps of a typed text: digits only, at most four.
export function pinDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, 4);
}
