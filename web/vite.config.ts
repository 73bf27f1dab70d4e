import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Scripts and the style sheet referred to by absolute paths: the window's own URI scheme and the
// LAN server both serve them from the root, and pages under deeper addresses (/qr/...) find them
// there too. The entry script carries the public pages; the staff application, and inside it the
// administration and the reports, come as chunks of their own that the page fetches when it needs
// them. One style sheet holds every screen's rules, so that no screen waits for its styles.
export default defineConfig({
  base: "/",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
  },
  test: { include: ["src/**/*.test.ts", "src/**/*.test.tsx"], environment: "node" },
});
