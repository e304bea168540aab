// Starts penlore-web on throw-away XDG folders and finds the address it prints.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), "penlore-e2e-"));
  return {
    root,
    env: {
      XDG_DATA_HOME: join(root, "data"),
      XDG_CONFIG_HOME: join(root, "config"),
      XDG_CACHE_HOME: join(root, "cache"),
      XDG_STATE_HOME: join(root, "state"),
    },
    dataDir: join(root, "data", "com.vantrel.penlore"),
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

/**
 * Resolves to { url, stop(), output() } once the server has printed its address. Local only,
 * unless `backend` ({ url, key }) names one.
 */
export function startWebServer(binary, home, timeoutMs = 20000, backend = { url: "", key: "" }) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, [], {
      env: { ...process.env, ...home.env, PENLORE_BACKEND_URL: backend.url, PENLORE_BACKEND_KEY: backend.key },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    let done = false;
    const timer = setTimeout(() => finish(new Error(`penlore-web printed no address:\n${output}`)), timeoutMs);
    const finish = (error, url) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      if (error) {
        child.kill("SIGKILL");
        reject(error);
        return;
      }
      resolve({
        url,
        output: () => output,
        /** Stops the server with SIGTERM; resolves to how it ended: { code, signal }. */
        stop: () =>
          new Promise((res) => {
            if (child.exitCode !== null || child.signalCode !== null) return res({ code: child.exitCode, signal: child.signalCode });
            const kill = setTimeout(() => child.kill("SIGKILL"), 10000);
            child.once("exit", (code, signal) => {
              clearTimeout(kill);
              res({ code, signal });
            });
            child.kill("SIGTERM");
          }),
      });
    };
    const read = (chunk) => {
      output += chunk.toString();
      const match = output.match(/https?:\/\/(?:127\.0\.0\.1|localhost):\d+\/\S*/);
      if (match) finish(null, match[0]);
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    child.once("exit", (code) => finish(new Error(`penlore-web exited with ${code}:\n${output}`)));
    child.once("error", (error) => finish(error));
  });
}

/** Starts penlore-devserver (its own PostgreSQL on a throw-away folder); resolves to { url, key, stop() }. */
export function startDevServer(binary, timeoutMs = 90000) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ["--no-sync", "--exit-with-parent"], { stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    let errors = "";
    let done = false;
    const timer = setTimeout(() => finish(new Error(`penlore-devserver did not start:\n${errors}`)), timeoutMs);
    const finish = (error, found) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      if (error) {
        child.kill("SIGKILL");
        reject(error);
        return;
      }
      resolve({
        ...found,
        stop: () =>
          new Promise((res) => {
            if (child.exitCode !== null || child.signalCode !== null) return res();
            const kill = setTimeout(() => child.kill("SIGKILL"), 30000);
            child.once("exit", () => {
              clearTimeout(kill);
              res();
            });
            child.kill("SIGTERM");
          }),
      });
    };
    child.stdout.on("data", (chunk) => {
      output += chunk.toString();
      const url = output.match(/^PENLORE_BACKEND_URL=(\S+)$/m)?.[1];
      const key = output.match(/^PENLORE_BACKEND_KEY=(\S+)$/m)?.[1];
      if (url && key) finish(null, { url, key });
    });
    child.stderr.on("data", (chunk) => (errors += chunk.toString()));
    child.once("exit", (code) => finish(new Error(`penlore-devserver exited with ${code}:\n${errors}`)));
    child.once("error", (error) => finish(error));
  });
}
