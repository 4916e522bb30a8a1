// Builds the page into ../out, with the frame's first paint written into index.html.
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import { createServer, type Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

function firstPaint(): Plugin {
  return {
    name: 'tolvik-first-paint',
    apply: 'build',
    async transformIndexHtml(html, ctx) {
      if (!html.includes('<!--first-paint-->')) return html;
      const server = await createServer({
        configFile: false,
        root: import.meta.dirname,
        logLevel: 'error',
        server: { middlewareMode: true, hmr: false, ws: false },
        appType: 'custom',
        plugins: [react()],
      });
      try {
        const mod = (await server.ssrLoadModule('/src/shell/firstPaint.tsx')) as { firstPaintHtml(): string };
        return html.replace('<!--first-paint-->', mod.firstPaintHtml());
      } finally {
        await server.close();
        void ctx;
      }
    },
  };
}

export default defineConfig({
  plugins: [react(), firstPaint()],
  server: { port: 3000, strictPort: true },
  build: {
    outDir: resolve(import.meta.dirname, '../out'),
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { index: resolve(import.meta.dirname, 'index.html'), notFound: resolve(import.meta.dirname, '404.html') },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // Rendered pages are slow to draw in the test DOM on a busy machine.
    testTimeout: 20000,
  },
});
