// The four pages that guests and counter devices open without a PIN. They talk only to their
// own endpoints with plain requests; nothing here reaches the staff application's store or its
// command transport.

import type { Page } from "../app/route";
import { CustomerDisplayPage } from "./CustomerDisplayPage";
import { KioskPage } from "./KioskPage";
import { QrGuestPage } from "./QrGuestPage";
import { ReadyBoardPage } from "./ReadyBoardPage";
import "./public.css";

export type PublicPageKind = Exclude<Page, { kind: "staff" }>;

export function PublicPage({ page }: { page: PublicPageKind }) {
  switch (page.kind) {
    case "qr":
      return <QrGuestPage token={page.key} />;
    case "kiosk":
      return <KioskPage kioskKey={page.key} />;
    case "ekran":
      return <CustomerDisplayPage displayKey={page.key} />;
    case "hazir":
      return <ReadyBoardPage boardKey={page.key} />;
  }
}
