// Offline worker of web mode: keeps the fonts, the interface's code and styles and the pages
// in one cache so the program opens without a network. Backend calls are never intercepted.
const CACHE_NAME = "penlore-v2";
const STATIC_ASSETS = [
  "/fonts/JetBrainsMono-Regular.ttf",
  "/fonts/JetBrainsMono-Bold.ttf",
  "/fonts/JetBrainsMono-Italic.ttf",
  "/fonts/JetBrainsMono-BoldItalic.ttf",
];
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
      const cache = await caches.open(CACHE_NAME);
      console.log("[SW] Caching static assets:", STATIC_ASSETS);
      await cache.addAll(STATIC_ASSETS);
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

async function cacheFirstFont(request) {
  const cache = await caches.open(CACHE_NAME);
  const cached = await cache.match(request);
  if (cached) return cached;
  const response = await fetch(request);
  await cache.put(request, response.clone());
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
      await cache.put(request, response.clone());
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

async function networkFirstNavigation(request) {
  const cache = await caches.open(CACHE_NAME);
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
    if (response.status === 200) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    console.log("[SW] Navigation failed/timed out, trying cache:", request.url);
    const cached = await cache.match(request);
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
    if (response.status === 200) await cache.put(request, response.clone());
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
