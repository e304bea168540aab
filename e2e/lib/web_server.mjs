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
 * Starts a server process and resolves once `found(output)` returns something from what it has
 * printed: to { ...found, output(), stop() }, where stop() sends SIGTERM (SIGKILL after
 * `killAfterMs`) and resolves to how it ended: { code, signal }; kill(signal) ends it at once.
 */
function startServerProcess({ binary, args = [], env = process.env, found, timeoutMs, killAfterMs, name }) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    let done = false;
    const timer = setTimeout(() => finish(new Error(`${name} did not start in time:\n${output}`)), timeoutMs);
    const finish = (error, value) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      if (error) {
        child.kill("SIGKILL");
        reject(error);
        return;
      }
      resolve({
        ...value,
        output: () => output,
        // Ends the process at once with `signal` (a kill or power cut: nothing is flushed).
        kill: (signal = "SIGKILL") =>
          new Promise((res) => {
            if (child.exitCode !== null || child.signalCode !== null) return res({ code: child.exitCode, signal: child.signalCode });
            child.once("exit", (code, sig) => res({ code, signal: sig }));
            child.kill(signal);
          }),
        stop: () =>
          new Promise((res) => {
            if (child.exitCode !== null || child.signalCode !== null) return res({ code: child.exitCode, signal: child.signalCode });
            const kill = setTimeout(() => child.kill("SIGKILL"), killAfterMs);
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
      const value = found(output);
      if (value) finish(null, value);
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    child.once("exit", (code) => finish(new Error(`${name} exited with ${code}:\n${output}`)));
    child.once("error", (error) => finish(error));
  });
}

/**
 * Resolves to { url, stop(), output() } once penlore-web has printed its address. Local only,
 * unless `backend` ({ url, key }) names one.
 */
export function startWebServer(binary, home, timeoutMs = 20000, backend = { url: "", key: "" }) {
  return startServerProcess({
    binary,
    env: { ...process.env, ...home.env, PENLORE_BACKEND_URL: backend.url, PENLORE_BACKEND_KEY: backend.key, ...feedbackEnv(backend.feedback) },
    found: (output) => {
      const url = output.match(/https?:\/\/(?:127\.0\.0\.1|localhost):\d+\/\S*/)?.[0];
      return url ? { url } : null;
    },
    timeoutMs,
    killAfterMs: 10000,
    name: "penlore-web",
  });
}

const FEEDBACK_SETTINGS = ["PENLORE_FEEDBACK_URL", "PENLORE_FEEDBACK_FORM_ID", "PENLORE_ANTISPAM_URL", "PENLORE_ANTISPAM_KEY"];

/** The feedback services' settings for penlore-web: the devserver's, else none (not configured). */
function feedbackEnv(feedback) {
  return Object.fromEntries(FEEDBACK_SETTINGS.map((name) => [name, feedback?.[name] ?? ""]));
}

/**
 * Starts penlore-devserver (its own PostgreSQL on a throw-away folder); resolves to
 * { url, key, feedback, stop() }, `feedback` holding the feedback services' four settings.
 * `data` and `port` keep its folder and address, so a stopped one can be started again as it was.
 */
export function startDevServer(binary, timeoutMs = 90000, { data = "", port = 0 } = {}) {
  const kept = [...(data ? ["--data", data] : []), ...(port ? ["--port", String(port)] : [])];
  return startServerProcess({
    binary,
    args: ["--no-sync", "--exit-with-parent", ...kept],
    found: (output) => {
      const url = output.match(/^PENLORE_BACKEND_URL=(\S+)$/m)?.[1];
      const key = output.match(/^PENLORE_BACKEND_KEY=(\S+)$/m)?.[1];
      const feedback = Object.fromEntries(FEEDBACK_SETTINGS.map((name) => [name, output.match(new RegExp(`^${name}=(\\S+)$`, "m"))?.[1]]));
      return url && key && feedback.PENLORE_ANTISPAM_KEY ? { url, key, feedback } : null;
    },
    timeoutMs,
    killAfterMs: 30000,
    name: "penlore-devserver",
  });
}
