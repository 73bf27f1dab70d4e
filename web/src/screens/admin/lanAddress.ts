// The address at which phones and other devices of the café's network reach this program: the
// first address of the running LAN server that is not one of this machine's own loopback
// addresses. With only loopback addresses there is no network to give out: a code or an address
// built from one would send a guest's phone to itself.

import type { LanStatus } from "../../api/types";

function loopback(url: string): boolean {
  let host: string;
  try {
    host = new URL(url).hostname.toLowerCase();
  } catch {
    return url.includes("127.0.0.1");
  }
  return (
    host === "localhost" ||
    host === "[::1]" ||
    host === "::1" ||
    host === "0.0.0.0" ||
    /^127\.\d+\.\d+\.\d+$/.test(host)
  );
}

export function lanAddress(lan: LanStatus | null | undefined): string | null {
  if (!lan?.running) return null;
  const found = lan.urls.find((url) => !loopback(url));
  return found === undefined ? null : found.replace(/\/+$/, "");
}
