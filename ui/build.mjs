// Bundles the interface into the folder the hosts embed:
//   node build.mjs --outdir <dir>                 index.html, appearance.js, app.js, app.css, locales/
//   node build.mjs --tests <dir>                  unit tests compiled for node --test
//   node build.mjs --harness <dir>                the editor page on an in-page test core
import { build } from "esbuild";
import { copyFile, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const localesDir = join(here, "../resources/locales");
const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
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

const outdir = option("--outdir");
if (outdir) {
  await mkdir(join(outdir, "locales"), { recursive: true });
  await build({ ...common, ...production, entryPoints: [join(here, "main.ts")], outfile: join(outdir, "app.js"), format: "iife", minify: true, sourcemap: false });
  await build({ ...common, entryPoints: [join(here, "workspace/appearance_boot.ts")], outfile: join(outdir, "appearance.js"), format: "iife", minify: true });
  await build({ ...common, entryPoints: [join(here, "styles/app.css")], outfile: join(outdir, "app.css"), minify: true, external: ["/fonts/*"] });
  await writeFile(join(outdir, "index.html"), await startPage());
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
