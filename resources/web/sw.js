// Offline worker of web mode: keeps the fonts, the interface's code and styles and the pages
// in one cache so the program opens without a network. Backend calls are never intercepted.
//
// The cache is named after the build that served this file (the server writes the build id in
// place of the placeholder), so a new build's worker replaces everything an older one kept. Pages
// say which build served them: a page from a newer build than this worker's makes it drop its
// files at once, before the page asks for them, so old code never starts against a new core.
// Addresses carrying the run's token are never stored.
const BUILD_ID = "__PENLORE_BUILD_ID__";
const CACHE_NAME = `penlore-${BUILD_ID}`;
const STATIC_ASSETS = [
  "/fonts/JetBrainsMono-Regular.ttf",
  "/fonts/JetBrainsMono-Bold.ttf",
  "/fonts/JetBrainsMono-Italic.ttf",
  "/fonts/JetBrainsMono-BoldItalic.ttf",
];
// The interface's code files (its first code and every chunk loaded after it), written here by
// the front end's build, so a chunk the page has not loaded yet is there offline too.
const CODE_FILES = [/*__PENLORE_CODE_FILES__*/];
const NAVIGATION_TIMEOUT_MS = 2000;

// The interface's code and style files: what the front end's build writes beside the pages.
function isStaticFile(pathname) {
  if (pathname === "/sw.js") return false;
  return pathname.startsWith("/assets/") || pathname.endsWith(".js") || pathname.endsWith(".css");
}

self.addEventListener("install", (event) => {
  console.log("[SW] Installing service worker...");
  event.waitUntil(
    (async () => {
      const existed = await caches.has(CACHE_NAME);
      const cache = await caches.open(CACHE_NAME);
      console.log("[SW] Caching static assets:", STATIC_ASSETS);
      try {
        await cache.addAll(STATIC_ASSETS);
        await cache.addAll(CODE_FILES);
      } catch (error) {
        // Not installed: the worker in charge stays, and no half-filled cache of this build is left behind.
        if (!existed) await caches.delete(CACHE_NAME);
        throw error;
      }
      for (const request of await cache.keys()) {
        if (request.url.endsWith("/") || request.url.endsWith(".html")) {
          console.log("[SW] Deleting stale HTML:", request.url);
          await cache.delete(request);
        }
      }
      await self.skipWaiting();
      console.log("[SW] Service worker installed");
    })(),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name !== CACHE_NAME) {
          console.log("[SW] Deleting old cache:", name);
          await caches.delete(name);
        }
      }
      await self.clients.claim();
      console.log("[SW] Service worker activated");
    })(),
  );
});

// The run's token, in an address, is a secret: such a request is answered, never stored.
function carriesToken(request) {
  return new URL(request.url).searchParams.has("token");
}

async function store(cache, request, response) {
  if (!carriesToken(request)) await cache.put(request, response);
}

// A page of another build than this worker's: drop what this worker kept, and look for the new
// worker now rather than at the next visit.
async function followBuild(response) {
  const build = response.headers.get("X-Penlore-Build");
  if (!build || build === BUILD_ID) return;
  console.log("[SW] Page from another build, dropping cache:", CACHE_NAME);
  await caches.delete(CACHE_NAME);
  self.registration.update().catch(() => undefined);
}

async function cacheFirstFont(request) {
  const cache = await caches.open(CACHE_NAME);
  const cached = await cache.match(request);
  if (cached) return cached;
  const response = await fetch(request);
  await store(cache, request, response.clone());
  return response;
}

async function cacheFirstStatic(request, pathname) {
  const cache = await caches.open(CACHE_NAME);
  const cached = await cache.match(request);
  if (cached) return cached;
  try {
    console.log("[SW] Fetching static file:", pathname);
    const response = await fetch(request);
    if (response && response.status === 200 && response.type === "basic") {
      await store(cache, request, response.clone());
    }
    return response;
  } catch (error) {
    console.log("[SW] Static file fetch failed:", pathname);
    return cache.match(request);
  }
}

function offlinePage() {
  return new Response(
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Offline</title></head><body>" +
      "<h1>Offline</h1><p>Please check your internet connection and reload.</p></body></html>",
    { headers: { "Content-Type": "text/html" } },
  );
}

// The cached form of a page address: the same address without the token.
function withoutToken(request) {
  const url = new URL(request.url);
  url.searchParams.delete("token");
  return url.href;
}

// A page as kept: without the open script's first screen the server wrote into it, so no
// script's text is stored here and a page from the cache never shows an old one.
async function withoutFirstScreen(response) {
  if (!(response.headers.get("Content-Type") ?? "").startsWith("text/html")) return response;
  const page = await response.text();
  const kept = page.replace(/<script type="application\/json" id="pl-first-screen">[^<]*<\/script>/, "");
  return new Response(kept, { status: response.status, statusText: response.statusText, headers: response.headers });
}

async function networkFirstNavigation(request) {
  try {
    const response = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("timeout")), NAVIGATION_TIMEOUT_MS);
      fetch(request).then(
        (r) => {
          clearTimeout(timer);
          resolve(r);
        },
        (e) => {
          clearTimeout(timer);
          reject(e);
        },
      );
    });
    await followBuild(response);
    const cache = await caches.open(CACHE_NAME);
    if (response.status === 200) await store(cache, request, await withoutFirstScreen(response.clone()));
    return response;
  } catch (error) {
    console.log("[SW] Navigation failed/timed out, trying cache:", request.url);
    const cache = await caches.open(CACHE_NAME);
    // Opened with the token: the page as cached from its address without it.
    const cached = (await cache.match(request)) ?? (await cache.match(withoutToken(request)));
    if (cached) {
      console.log("[SW] Serving cached HTML:", request.url);
      return cached;
    }
    return offlinePage();
  }
}

async function networkFirst(request) {
  const cache = await caches.open(CACHE_NAME);
  try {
    const response = await fetch(request);
    if (response.status === 200) await store(cache, request, response.clone());
    return response;
  } catch (error) {
    console.log("[SW] Fetch failed, trying cache:", request.url);
    return cache.match(request);
  }
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.protocol !== "http:" && url.protocol !== "https:") return;
  if (url.pathname.startsWith("/api/") || url.hostname.includes("supabase")) return;
  // The bridge socket and other upgrade requests are never answered from a cache.
  if (url.pathname === "/bridge") return;
  if (STATIC_ASSETS.some((font) => url.pathname.includes(font))) {
    event.respondWith(cacheFirstFont(request));
  } else if (isStaticFile(url.pathname)) {
    event.respondWith(cacheFirstStatic(request, url.pathname));
  } else if (request.mode === "navigate") {
    event.respondWith(networkFirstNavigation(request));
  } else {
    event.respondWith(networkFirst(request));
  }
});
