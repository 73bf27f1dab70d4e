// Fixed word lists shared by the screens.

import type { StaffRole } from "../api/types";

export const courseNames: readonly string[] = ["Hemen", "Başlangıç", "Ana yemek", "Tatlı"];

// Monday first, as the day masks count their bits.
export const weekdayShort: readonly string[] = ["Pzt", "Sal", "Çar", "Per", "Cum", "Cmt", "Paz"];

export const roleLabels: Readonly<Record<StaffRole, string>> = {
  ADMIN: "Yönetici",
  CASHIER: "Kasiyer",
  WAITER: "Garson",
};

export function roleLabel(role: string): string {
  return (roleLabels as Record<string, string>)[role] ?? role;
}

// Lower case by the Turkish rules (I to ı, İ to i), for search.
export function lowerTurkish(text: string): string {
  return text.toLocaleLowerCase("tr-TR");
}
