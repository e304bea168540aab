// The llm-proxy function a self-hosting user deploys, run under node against penlore-devserver
// (for the caller's session) and a scripted upstream standing in for the model provider. Run
// through run_with_devserver.sh, which provides PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { randomUUID } from "node:crypto";
import { handle, proxyAnswer, settingsFrom } from "../../supabase/functions/llm-proxy/proxy.js";

const url = process.env.PENLORE_BACKEND_URL;
const key = process.env.PENLORE_BACKEND_KEY;
assert.ok(url && key, "PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY must be set");

const received = [];
const replies = [];
const upstream = createServer((req, res) => {
  let body = "";
  req.on("data", (chunk) => (body += chunk));
  req.on("end", () => {
    received.push({ path: req.url, authorization: req.headers.authorization, body: JSON.parse(body) });
    const [status, reply] = replies.shift() ?? [500, { error: { message: "nothing scripted" } }];
    res.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(reply));
  });
});
await new Promise((resolve) => upstream.listen(0, "127.0.0.1", resolve));
after(() => upstream.close());

const env = {
  LLM_PROXY_UPSTREAM_URL: `http://127.0.0.1:${upstream.address().port}/v1`,
  LLM_PROXY_API_KEY: "upstream-secret",
  LLM_PROXY_MODEL: "house-model",
  LLM_PROXY_MAX_TOKENS: "1500",
  SUPABASE_URL: url,
  SUPABASE_ANON_KEY: key,
};
const settings = settingsFrom((name) => env[name]);

const signUp = await fetch(`${url}/auth/v1/signup`, {
  method: "POST",
  headers: { apikey: key, "Content-Type": "application/json" },
  body: JSON.stringify({ email: `llm-${randomUUID().slice(0, 8)}@example.com`, password: "secret-1" }),
}).then((r) => r.json());
const token = signUp.access_token;

const call = (body, bearer = token) =>
  handle(new Request("http://function.test/llm-proxy", {
    method: "POST",
    headers: { Authorization: `Bearer ${bearer}`, "Content-Type": "application/json" },
    body: typeof body === "string" ? body : JSON.stringify(body),
  }), settings);
const request = { messages: [{ role: "system", content: "S" }, { role: "user", content: "U" }], temperature: 0.7, maxTokens: 2000, model: "caller" };

test("a signed-in call is forwarded with the function's model and caps and answered in its shape", async () => {
  replies.push([200, { choices: [{ message: { role: "assistant", content: "[ACTION] Hi." } }], usage: { prompt_tokens: 1, completion_tokens: 2, total_tokens: 3 } }]);
  const reply = await call(request);
  assert.equal(reply.status, 200);
  assert.deepEqual(await reply.json(), { success: true, content: "[ACTION] Hi.", usage: { promptTokens: 1, completionTokens: 2, totalTokens: 3 } });
  const sent = received.at(-1);
  assert.equal(sent.path, "/v1/chat/completions");
  assert.equal(sent.authorization, "Bearer upstream-secret");
  assert.equal(sent.body.model, "house-model");
  assert.equal(sent.body.max_tokens, 1500);
  assert.deepEqual(sent.body.messages, request.messages);
});

test("usage counts that are not whole numbers are answered as 0, and usage left out when none is", async () => {
  const completion = (usage) => JSON.stringify({ choices: [{ message: { content: "x" } }], usage });
  assert.deepEqual(await proxyAnswer(200, completion({ prompt_tokens: 5, completion_tokens: "2", total_tokens: null })).json(),
    { success: true, content: "x", usage: { promptTokens: 5, completionTokens: 0, totalTokens: 0 } });
  assert.deepEqual(await proxyAnswer(200, completion({ prompt_tokens: "5", total_tokens: [1] })).json(), { success: true, content: "x" });
});

test("an upstream failure is an unsuccessful answer with its text", async () => {
  replies.push([429, { error: { message: "Rate limit reached" } }]);
  const reply = await call(request);
  assert.deepEqual(await reply.json(), { success: false, error: "Rate limit reached" });
});

test("no session, a bad request or one too large never reaches the upstream", async () => {
  const before = received.length;
  for (const [body, bearer, status] of [[request, key, 401], [request, "not-a-token", 401], ["{", token, 400],
    [{ messages: [] }, token, 400], [{ messages: [{ role: "user", content: "x".repeat(300 * 1024) }] }, token, 413]]) {
    const reply = await call(body, bearer);
    assert.equal(reply.status, status);
    assert.equal((await reply.json()).success, false);
  }
  assert.equal(received.length, before);
});
