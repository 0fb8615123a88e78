import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The built page is compiled into sorvena-desktop; during development the shell loads it from
// this server instead (port 1420, fixed: the shell knows it).
export default defineConfig({
  plugins: [react()],
  base: "/",
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    // The brand icon and other images stay files under /assets/ in the compiled-in page.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
  },
});
