// Shared pieces of the browser tests: Debian's chromium driven by playwright-core (never a
// downloaded browser) and a static file server on the loopback address.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.PENLORE_CHROMIUM || "/usr/bin/chromium";
export const FONT_DIR = process.env.PENLORE_FONT_DIR || "/usr/share/fonts/truetype/jetbrains-mono";

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".ttf": "font/ttf", ".json": "application/json" };

/** Serves `dir` and the four font faces under /fonts/ on 127.0.0.1; resolves to { url, close }. */
export async function serveDirectory(dir) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
    const file = path.startsWith("/fonts/") ? join(FONT_DIR, path.slice(7)) : join(dir, path === "/" ? "index.html" : path);
    if (path.includes("..")) {
      res.writeHead(400).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}
