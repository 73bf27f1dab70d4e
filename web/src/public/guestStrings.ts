// The texts of the guest pages (the QR menu and the kiosk) in the five languages a guest can
// choose, and the names those languages go by on their chips, each in its own language.

export const GUEST_LANGUAGES = ["tr", "en", "de", "ru", "ar"] as const;
export type GuestLanguage = (typeof GUEST_LANGUAGES)[number];

export const LANGUAGE_NAMES: Record<GuestLanguage, string> = {
  tr: "Türkçe",
  en: "English",
  de: "Deutsch",
  ru: "Русский",
  ar: "العربية",
};

type Row = Record<GuestLanguage, string>;

export const GUEST_STRINGS = {
  loading: {
    tr: "Menü yükleniyor…",
    en: "Loading menu…",
    de: "Menü wird geladen…",
    ru: "Загрузка меню…",
    ar: "جارٍ تحميل القائمة…",
  },
  waiter: {
    tr: "Garson çağır",
    en: "Call waiter",
    de: "Kellner rufen",
    ru: "Позвать официанта",
    ar: "نداء النادل",
  },
  bill: {
    tr: "Hesap iste",
    en: "Ask for the bill",
    de: "Rechnung bitte",
    ru: "Попросить счёт",
    ar: "طلب الحساب",
  },
  waiterDone: {
    tr: "Garson çağrıldı",
    en: "A waiter is on the way",
    de: "Kellner wurde gerufen",
    ru: "Официант идёт",
    ar: "تم استدعاء النادل",
  },
  billDone: {
    tr: "Hesap istendi",
    en: "Bill requested",
    de: "Rechnung angefordert",
    ru: "Счёт запрошен",
    ar: "تم طلب الحساب",
  },
  soldOut: { tr: "Tükendi", en: "Sold out", de: "Ausverkauft", ru: "Нет в наличии", ar: "نفد" },
  vat: {
    tr: "Fiyatlara KDV dahildir.",
    en: "Prices include VAT.",
    de: "Preise inkl. MwSt.",
    ru: "Цены включают НДС.",
    ar: "الأسعار شاملة الضريبة.",
  },
  cart: { tr: "Sepet", en: "Basket", de: "Warenkorb", ru: "Корзина", ar: "السلة" },
  items: { tr: "ürün", en: "items", de: "Artikel", ru: "шт.", ar: "منتجات" },
  note: {
    tr: "Not: az şekerli, buzsuz",
    en: "Note: less sugar, no ice",
    de: "Hinweis: wenig Zucker, ohne Eis",
    ru: "Комментарий: меньше сахара, без льда",
    ar: "ملاحظة: سكر قليل، بدون ثلج",
  },
  send: {
    tr: "Siparişi gönder",
    en: "Send order",
    de: "Bestellung senden",
    ru: "Отправить заказ",
    ar: "أرسل الطلب",
  },
  sent: {
    tr: "Siparişin iletildi. Personel onaylayınca hazırlanır.",
    en: "Your order was sent. It is prepared once staff confirm it.",
    de: "Bestellung gesendet. Sie wird nach Bestätigung zubereitet.",
    ru: "Заказ отправлен. Его приготовят после подтверждения.",
    ar: "تم إرسال طلبك. سيُحضَّر بعد تأكيد الموظفين.",
  },
  failed: {
    tr: "Gönderilemedi, garsona haber ver",
    en: "Could not send, please tell a waiter",
    de: "Senden fehlgeschlagen, bitte Personal fragen",
    ru: "Не удалось отправить, позовите официанта",
    ar: "تعذّر الإرسال، أخبر النادل",
  },
  add: {
    tr: "Sepete ekle",
    en: "Add to basket",
    de: "In den Warenkorb",
    ru: "В корзину",
    ar: "أضف إلى السلة",
  },
  choose: { tr: "seç", en: "choose", de: "wählen", ru: "выберите", ar: "اختر" },
  required: {
    tr: "seçim gerekli",
    en: "required",
    de: "Pflichtauswahl",
    ru: "обязательно",
    ar: "مطلوب",
  },
  full: { tr: "Tam", en: "Regular", de: "Normal", ru: "Обычная", ar: "عادي" },
  contains: { tr: "İçerir", en: "Contains", de: "Enthält", ru: "Содержит", ar: "يحتوي على" },
  perKg: { tr: "kg", en: "kg", de: "kg", ru: "кг", ar: "كغ" },
  askStaff: {
    tr: "Tartılı ürün için personele sor",
    en: "Ask staff for weighed items",
    de: "Gewogene Ware beim Personal",
    ru: "Весовой товар — у персонала",
    ar: "اطلب المنتجات الموزونة من الموظفين",
  },
  rate: {
    tr: "Bizi değerlendir",
    en: "Rate us",
    de: "Bewerten Sie uns",
    ru: "Оцените нас",
    ar: "قيّمنا",
  },
  comment: {
    tr: "Görüşün (isteğe bağlı)",
    en: "Your comment (optional)",
    de: "Ihr Kommentar (optional)",
    ru: "Комментарий (необязательно)",
    ar: "تعليقك (اختياري)",
  },
  thanks: {
    tr: "Teşekkürler!",
    en: "Thank you!",
    de: "Vielen Dank!",
    ru: "Спасибо!",
    ar: "شكرًا لك!",
  },
  rateSend: { tr: "Gönder", en: "Send", de: "Senden", ru: "Отправить", ar: "إرسال" },
  remove: { tr: "çıkar", en: "remove", de: "entfernen", ru: "убрать", ar: "إزالة" },
  kioskTitle: {
    tr: "Siparişini ver",
    en: "Place your order",
    de: "Bestellen Sie hier",
    ru: "Сделайте заказ",
    ar: "اطلب هنا",
  },
  kioskPay: {
    tr: "Ödemeyi kasada yap",
    en: "Please pay at the counter",
    de: "Bitte an der Kasse zahlen",
    ru: "Оплата на кассе",
    ar: "يرجى الدفع عند الكاشير",
  },
  kioskNumber: {
    tr: "Sıra numaran",
    en: "Your number",
    de: "Ihre Nummer",
    ru: "Ваш номер",
    ar: "رقمك",
  },
  kioskWatch: {
    tr: "Numaran ekranda görünce teslim al.",
    en: "Collect when your number shows on the screen.",
    de: "Abholen, wenn Ihre Nummer erscheint.",
    ru: "Заберите заказ, когда номер появится на экране.",
    ar: "استلم طلبك عند ظهور رقمك على الشاشة.",
  },
  newOrder: {
    tr: "Yeni sipariş",
    en: "New order",
    de: "Neue Bestellung",
    ru: "Новый заказ",
    ar: "طلب جديد",
  },
} satisfies Record<string, Row>;

export type GuestTextKey = keyof typeof GUEST_STRINGS;

export function guestText(key: GuestTextKey, language: GuestLanguage): string {
  return GUEST_STRINGS[key][language];
}

export function isGuestLanguage(value: unknown): value is GuestLanguage {
  return typeof value === "string" && (GUEST_LANGUAGES as readonly string[]).includes(value);
}
