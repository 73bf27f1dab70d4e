import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// One script and one style sheet, loaded by relative paths so that the page works both under the
// program's own URI scheme and from the LAN server.
export default defineConfig({
  base: "./",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  test: { include: ["src/**/*.test.ts", "src/**/*.test.tsx"], environment: "node" },
});
