// Bundles the interface into the folder the hosts embed:
//   node build.mjs --outdir <dir>                 index.html, app.js, app.css
//   node build.mjs --tests <dir>                  unit tests compiled for node --test
//   node build.mjs --harness <dir>                the editor page on an in-page test core
import { build } from "esbuild";
import { copyFile, mkdir, readdir } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};

const common = { bundle: true, target: "es2022", logLevel: "warning", legalComments: "none" };

const outdir = option("--outdir");
if (outdir) {
  await mkdir(outdir, { recursive: true });
  await build({ ...common, entryPoints: [join(here, "main.ts")], outfile: join(outdir, "app.js"), format: "iife", minify: true, sourcemap: false });
  await build({ ...common, entryPoints: [join(here, "styles/app.css")], outfile: join(outdir, "app.css"), minify: true, external: ["/fonts/*"] });
  await copyFile(join(here, "index.html"), join(outdir, "index.html"));
}

const testdir = option("--tests");
if (testdir) {
  const tests = (await readdir(join(here, "tests"))).filter((f) => f.endsWith(".test.ts"));
  await build({
    ...common,
    entryPoints: tests.map((f) => join(here, "tests", f)),
    outdir: testdir,
    outExtension: { ".js": ".mjs" },
    format: "esm",
    platform: "node",
    packages: "external",
  });
}

const harnessdir = option("--harness");
if (harnessdir) {
  await mkdir(harnessdir, { recursive: true });
  await build({ ...common, entryPoints: [join(here, "tests/harness/harness_main.ts")], outfile: join(harnessdir, "harness.js"), format: "iife", sourcemap: "inline" });
  await build({ ...common, entryPoints: [join(here, "styles/app.css")], outfile: join(harnessdir, "app.css"), external: ["/fonts/*"] });
  await copyFile(join(here, "tests/harness/harness.html"), join(harnessdir, "index.html"));
}
