// Bundles the interface into the folder the hosts embed:
//   node build.mjs --outdir <dir>                 index.html, appearance.js, app.js (+ assets/ chunks), app.css,
//                                                 auth/callback.html with auth.js (the e-mail link page),
//                                                 locales/, sw.js (the offline worker with the code files listed)
//   node build.mjs --tests <dir>                  unit tests compiled for node --test
//   node build.mjs --harness <dir>                the editor page on an in-page test core
import { build } from "esbuild";
import { copyFile, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { dirname, join, relative, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const localesDir = join(here, "../resources/locales");
const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};

/**
 * React Aria finds the browser's language when its module is first run, and checks the tag by
 * asking Intl.DateTimeFormat which locales it supports: the first date-format call of a page,
 * which loads the date data (about 10 ms) before anything of the workspace is drawn, though the
 * workspace gives React Aria its language itself and shows no date on its first frame. The tag
 * is checked with Intl.getCanonicalLocales instead, which refuses the same malformed tags (both
 * throw a RangeError) without that load. The build fails if the check is no longer there to change.
 */
const LOCALE_CHECK = "Intl.DateTimeFormat.supportedLocalesOf([";
const reactAriaLocaleCheck = {
  name: "react-aria-locale-check",
  setup(build) {
    build.onLoad({ filter: /[\\/]react-aria[\\/]dist[\\/].*[\\/]useDefaultLocale\.m?js$/ }, async (args) => {
      const source = await readFile(args.path, "utf8");
      if (!source.includes(LOCALE_CHECK)) throw new Error(`${args.path} no longer checks the locale with ${LOCALE_CHECK}`);
      return { contents: source.replace(LOCALE_CHECK, "Intl.getCanonicalLocales(["), loader: "js" };
    });
  },
};

const common = { bundle: true, target: "es2022", logLevel: "warning", legalComments: "none", jsx: "automatic" };
const production = { define: { "process.env.NODE_ENV": '"production"' } };

/** The start page with the loading placeholder rendered into it from the component the workspace uses. */
async function startPage() {
  const result = await build({
    ...common,
    ...production,
    stdin: {
      contents: `import { createElement } from "react"; import { renderToStaticMarkup } from "react-dom/server";
        import { LoadingSkeleton } from "./workspace/loading_skeleton"; export default renderToStaticMarkup(createElement(LoadingSkeleton));`,
      resolveDir: here,
      loader: "tsx",
    },
    platform: "node",
    format: "esm",
    packages: "external",
    write: false,
  });
  // Inside node_modules, so the module finds react there.
  await mkdir(join(here, "node_modules/.cache"), { recursive: true });
  const dir = await mkdtemp(join(here, "node_modules/.cache/start-page-"));
  const file = join(dir, "start_page.mjs");
  await writeFile(file, result.outputFiles[0].text);
  const module = await import(pathToFileURL(file).href);
  await rm(dir, { recursive: true, force: true });
  const page = await readFile(join(here, "index.html"), "utf8");
  if (!page.includes("<!--loading-skeleton-->")) throw new Error("index.html has no <!--loading-skeleton--> marker");
  return page.replace("<!--loading-skeleton-->", module.default);
}

/** The offline worker with the interface's code files in place of its placeholder list. */
async function offlineWorker(codeFiles) {
  const worker = await readFile(join(here, "../resources/web/sw.js"), "utf8");
  const placeholder = "/*__PENLORE_CODE_FILES__*/";
  if (!worker.includes(placeholder)) throw new Error(`sw.js has no ${placeholder} marker`);
  return worker.replace(placeholder, codeFiles.map((f) => JSON.stringify(f)).join(", "));
}

/**
 * The chunks the page asks for with itself, rather than once the code importing them has run: what
 * app.js imports, then what the workspace loaded after the editor needs to start, each with the
 * chunks it imports in turn (a browser preloads a module alone, not what it imports), so none is
 * found only after its importer has been fetched and parsed. Chunks the workspace itself loads when
 * first used (a dialog, a panel) are not asked for.
 */
function preloadedChunks(metafile) {
  const outputs = metafile.outputs;
  const entry = Object.entries(outputs).find(([, output]) => output.entryPoint);
  const ordered = [];
  const add = (path) => {
    if (ordered.includes(path)) return;
    ordered.push(path);
    for (const i of outputs[path]?.imports ?? []) if (i.kind === "import-statement") add(i.path);
  };
  const imports = entry?.[1].imports ?? [];
  for (const i of imports) if (i.kind === "import-statement") add(i.path);
  // The dynamic imports of app.js are what loads after the editor (boot/after_editor.ts).
  for (const i of imports) if (i.kind === "dynamic-import") add(i.path);
  return ordered;
}

const outdir = option("--outdir");
if (outdir) {
  await mkdir(join(outdir, "locales"), { recursive: true });
  // ES modules split at the dynamic imports of boot/after_editor.ts: app.js holds the editor and
  // what it needs to draw the open script, the chunks under assets/ the rest.
  await rm(join(outdir, "assets"), { recursive: true, force: true });
  const bundled = await build({
    ...common,
    ...production,
    entryPoints: { app: join(here, "main.ts") },
    outdir,
    splitting: true,
    format: "esm",
    chunkNames: "assets/[name]-[hash]",
    minify: true,
    sourcemap: false,
    metafile: true,
    plugins: [reactAriaLocaleCheck],
  });
  for (const [file] of Object.entries(bundled.metafile.outputs)) {
    if (file.endsWith(".js") && (await readFile(file, "utf8")).includes("DateTimeFormat.supportedLocalesOf")) {
      throw new Error(`${file} still checks the locale through Intl.DateTimeFormat`);
    }
  }
  const codeFiles = Object.keys(bundled.metafile.outputs)
    .map((file) => "/" + relative(outdir, file).split(sep).join("/"))
    .filter((path) => path.endsWith(".js"))
    .sort();
  await writeFile(join(outdir, "sw.js"), await offlineWorker(codeFiles));
  const preloads = preloadedChunks(bundled.metafile).map((path) => `<link rel="modulepreload" href="/${relative(outdir, path).split(sep).join("/")}">`);
  await build({ ...common, entryPoints: [join(here, "workspace/appearance_boot.ts")], outfile: join(outdir, "appearance.js"), format: "iife", minify: true });
  // The e-mail link page ("/auth/callback"): one bundle of its own, apart from the workspace's chunks.
  await build({ ...common, ...production, entryPoints: [join(here, "auth/callback_main.tsx")], outfile: join(outdir, "auth.js"), format: "esm", minify: true });
  await mkdir(join(outdir, "auth"), { recursive: true });
  await copyFile(join(here, "auth/callback.html"), join(outdir, "auth/callback.html"));
  await build({ ...common, entryPoints: [join(here, "styles/app.css")], outfile: join(outdir, "app.css"), minify: true, external: ["/fonts/*"] });
  const page = await startPage();
  if (!page.includes("</head>")) throw new Error("index.html has no </head>");
  await writeFile(join(outdir, "index.html"), page.replace("</head>", `${preloads.join("\n")}\n</head>`));
  // English is in app.js; the other catalogues are fetched when their language is first needed.
  for (const file of (await readdir(localesDir)).filter((f) => f.endsWith(".json") && f !== "en.json")) {
    await copyFile(join(localesDir, file), join(outdir, "locales", file));
  }
}

const testdir = option("--tests");
if (testdir) {
  const tests = (await readdir(join(here, "tests"))).filter((f) => f.endsWith(".test.ts") || f.endsWith(".test.tsx"));
  await build({
    ...common,
    entryPoints: tests.map((f) => join(here, "tests", f)),
    outdir: testdir,
    outExtension: { ".js": ".mjs" },
    format: "esm",
    platform: "node",
    // The tests run from the build folder, where no node_modules is beside them.
    splitting: true,
    ...production,
  });
}

const harnessdir = option("--harness");
if (harnessdir) {
  await mkdir(harnessdir, { recursive: true });
  await build({ ...common, entryPoints: [join(here, "tests/harness/harness_main.ts")], outfile: join(harnessdir, "harness.js"), format: "iife", sourcemap: "inline" });
  await build({ ...common, entryPoints: [join(here, "styles/app.css")], outfile: join(harnessdir, "app.css"), external: ["/fonts/*"] });
  await copyFile(join(here, "tests/harness/harness.html"), join(harnessdir, "index.html"));
}
