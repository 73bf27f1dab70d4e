// The page's entry: the theme first, before anything is drawn, then the page the address names.
// A public page (QR menu, kiosk, customer display, ready board) is shown without ever starting
// the staff application, its store or its transport; the staff application is loaded only for
// its own addresses.

// The shared style sheet comes first, so that the pages' own rules come after it.
import "./ui/styles.css";
import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { applyInitialTheme } from "./ui/theme";
import { pageForPath } from "./app/route";
import { PublicPage } from "./public/PublicPage";

applyInitialTheme();

const root = createRoot(document.getElementById("root")!);
const show = (content: ReactNode) => root.render(<StrictMode>{content}</StrictMode>);
const page = pageForPath(window.location.pathname);

if (page.kind === "staff") {
  void import("./staffEntry").then(({ StaffEntry }) => show(<StaffEntry />));
} else {
  show(<PublicPage page={page} />);
}
