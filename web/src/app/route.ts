// Which page an address opens. Only the first two segments of the path count: a public prefix
// with a key opens that public page, everything else the staff application.

export type Page = { kind: "staff" } | { kind: "qr" | "kiosk" | "ekran" | "hazir"; key: string };

const PUBLIC_PREFIXES = new Set(["qr", "kiosk", "ekran", "hazir"]);

export function pageForPath(pathname: string): Page {
  const segments = pathname.split("/").slice(1);
  const [first, second] = segments;
  if (first !== undefined && PUBLIC_PREFIXES.has(first) && second !== undefined && second !== "") {
    return { kind: first as "qr" | "kiosk" | "ekran" | "hazir", key: second };
  }
  return { kind: "staff" };
}
