import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// One script and one style sheet, referred to by absolute paths: the window's own URI scheme and
// the LAN server both serve them from the root, and pages under deeper addresses (/qr/...) find
// them there too.
export default defineConfig({
  base: "/",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    rolldownOptions: { output: { codeSplitting: false } },
  },
  test: { include: ["src/**/*.test.ts", "src/**/*.test.tsx"], environment: "node" },
});
