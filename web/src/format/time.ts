// Times and calendar days. The core sends Unix seconds; the page shows them in the business's
// time zone, whatever the device's own zone, and sends calendar days as YYYY-MM-DD of UTC+3.

const LOCALE = "tr-TR";
const TIME_ZONE = "Europe/Istanbul";
const BUSINESS_OFFSET_MS = 3 * 3600 * 1000;
const DAY_MS = 24 * 3600 * 1000;

const dateTimeFormat = new Intl.DateTimeFormat(LOCALE, {
  timeZone: TIME_ZONE,
  day: "numeric",
  month: "short",
  hour: "2-digit",
  minute: "2-digit",
});
const timeFormat = new Intl.DateTimeFormat(LOCALE, {
  timeZone: TIME_ZONE,
  hour: "2-digit",
  minute: "2-digit",
});

export function formatDateTime(unixSeconds: number): string {
  return dateTimeFormat.format(new Date(unixSeconds * 1000));
}

export function formatTime(unixSeconds: number): string {
  return timeFormat.format(new Date(unixSeconds * 1000));
}

// Whole minutes from a Unix-seconds time to the clock (milliseconds), never below 0.
export function minutesSince(unixSeconds: number, nowMs: number): number {
  return Math.max(0, Math.floor((nowMs / 1000 - unixSeconds) / 60));
}

export function formatMinutes(minutes: number): string {
  if (minutes < 60) return `${minutes} dk`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours} sa` : `${hours} sa ${rest} dk`;
}

// The calendar day at UTC+3 moved by whole days (0 today, -6 six days ago), as YYYY-MM-DD.
export function dayString(offsetDays: number = 0, nowMs: number = Date.now()): string {
  return new Date(nowMs + BUSINESS_OFFSET_MS + offsetDays * DAY_MS).toISOString().slice(0, 10);
}

// A day and a time of day read at +03:00, as whole Unix seconds.
export function localDateTimeToUnix(day: string, clock: string): number {
  return Math.floor(Date.parse(`${day}T${clock}:00+03:00`) / 1000);
}

function pad(value: number): string {
  return String(value).padStart(2, "0");
}

export function minutesToClock(minuteOfDay: number): string {
  const minute = ((Math.trunc(minuteOfDay) % 1440) + 1440) % 1440;
  return `${pad(Math.floor(minute / 60))}:${pad(minute % 60)}`;
}

export function clockToMinutes(clock: string): number {
  const [hours, minutes] = clock.split(":");
  return Number(hours) * 60 + Number(minutes);
}

// The device's own time, for the frame's clocks (navigation and lock screen).
const deviceClock = new Intl.DateTimeFormat(LOCALE, { hour: "2-digit", minute: "2-digit" });
const deviceDate = new Intl.DateTimeFormat(LOCALE, {
  day: "numeric",
  month: "long",
  weekday: "long",
});

export function formatDeviceClock(nowMs: number): string {
  return deviceClock.format(new Date(nowMs));
}

export function formatDeviceDate(nowMs: number): string {
  return deviceDate.format(new Date(nowMs));
}
