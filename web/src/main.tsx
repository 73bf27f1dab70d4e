// The page's entry: the theme first, before anything is drawn, then the staff application.

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { applyInitialTheme } from "./ui/theme";
import { StaffApp } from "./app/StaffApp";
import "./ui/styles.css";
import "./app/frame.css";

applyInitialTheme();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <StaffApp />
  </StrictMode>,
);
