// Pure rules of the birthdays and guest feedback page.

export interface BirthdayCustomer {
  id: number;
  name: string;
  phone: string;
  in_days: number;
}

export interface Birthdays {
  percent: number;
  customers: BirthdayCustomer[];
}

export interface FeedbackRow {
  id: number;
  rating: number;
  comment: string;
  table_name: string;
  created_at: number;
}

export interface Feedback {
  count: number;
  average_x10: number;
  rows: FeedbackRow[];
}

export const STAR = "★";
export const MAX_RATING = 5;

export function birthdayHint(percent: number): string {
  return percent > 0
    ? `Doğum gününde müşteri adisyona seçilince %${percent} indirim kendiliğinden uygulanır.`
    : "Ayarlar'dan doğum günü indirimi açılırsa müşteri adisyona seçilince uygulanır.";
}

export function inDaysText(inDays: number): string {
  return inDays === 0 ? "Bugün" : `${inDays} gün sonra`;
}

// The average times ten as Turkish text: 43 gives "4,3", 40 gives "4".
export function averageText(averageX10: number): string {
  const whole = Math.trunc(averageX10 / 10);
  const tenth = Math.abs(averageX10 % 10);
  return tenth === 0 ? String(whole) : `${whole},${tenth}`;
}

export function averageLine(feedback: Feedback): string | null {
  if (feedback.count <= 0) return null;
  return `Ortalama ${averageText(feedback.average_x10)} / 5 · ${feedback.count} değerlendirme`;
}

// The filled and the faint stars of a rating of 1 to 5.
export function stars(rating: number): { filled: string; faint: string } {
  const filled = Math.max(0, Math.min(MAX_RATING, Math.trunc(rating)));
  return { filled: STAR.repeat(filled), faint: STAR.repeat(MAX_RATING - filled) };
}
