// The llm-proxy function's work, free of any runtime's own interfaces so it runs both in the
// hosted service's edge runtime (index.ts) and under the tests: the writing assistant's chat
// request ({messages, temperature, maxTokens, model?}) from a signed-in caller, forwarded to an
// OpenAI-compatible chat-completions endpoint, answered as {success, content, usage} or
// {success: false, error}. The endpoint's address, key and model are the function's settings;
// there is no built-in key. The caller's model choice is ignored, and the request size and
// maxTokens are capped.

export const DEFAULT_MAX_REQUEST_BYTES = 256 * 1024;
export const DEFAULT_MAX_TOKENS = 4000;

const CORS = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Allow-Headers": "authorization, x-client-info, apikey, content-type",
  "Access-Control-Allow-Methods": "POST, OPTIONS",
};

function answer(status, body) {
  return new Response(JSON.stringify(body), { status, headers: { ...CORS, "Content-Type": "application/json" } });
}
const failure = (status, error) => answer(status, { success: false, error });

/**
 * The settings from the function's environment (a getter such as Deno.env.get):
 * LLM_PROXY_UPSTREAM_URL (an OpenAI-compatible base address, e.g. "https://api.example.com/v1"),
 * LLM_PROXY_API_KEY, LLM_PROXY_MODEL, LLM_PROXY_MAX_TOKENS, LLM_PROXY_MAX_REQUEST_BYTES, and the
 * project's own SUPABASE_URL and SUPABASE_ANON_KEY (to check the caller's session).
 */
export function settingsFrom(get) {
  const number = (name, fallback) => {
    const value = Number(get(name));
    return Number.isFinite(value) && value > 0 ? Math.floor(value) : fallback;
  };
  return {
    upstream: get("LLM_PROXY_UPSTREAM_URL") ?? "",
    apiKey: get("LLM_PROXY_API_KEY") ?? "",
    model: get("LLM_PROXY_MODEL") ?? "",
    maxTokens: number("LLM_PROXY_MAX_TOKENS", DEFAULT_MAX_TOKENS),
    maxRequestBytes: number("LLM_PROXY_MAX_REQUEST_BYTES", DEFAULT_MAX_REQUEST_BYTES),
    supabaseUrl: get("SUPABASE_URL") ?? "",
    supabaseKey: get("SUPABASE_ANON_KEY") ?? "",
  };
}

/** The upstream's body for a caller's request, or the refusal to answer with. */
export function upstreamRequest(text, settings) {
  if (new TextEncoder().encode(text).length > settings.maxRequestBytes) {
    return { refusal: failure(413, `Request too large (at most ${settings.maxRequestBytes} bytes)`) };
  }
  let request;
  try {
    request = JSON.parse(text);
  } catch {
    return { refusal: failure(400, "Request body must be a JSON object") };
  }
  if (!request || typeof request !== "object" || Array.isArray(request)) return { refusal: failure(400, "Request body must be a JSON object") };
  const { messages } = request;
  if (!Array.isArray(messages) || messages.length === 0) return { refusal: failure(400, "messages must be a non-empty list") };
  for (const message of messages) {
    if (!message || typeof message.role !== "string" || typeof message.content !== "string") {
      return { refusal: failure(400, "Each message needs a role and a content text") };
    }
    if (!["system", "user", "assistant"].includes(message.role)) return { refusal: failure(400, `Unknown message role: ${message.role}`) };
  }
  let maxTokens = settings.maxTokens;
  if (request.maxTokens !== undefined) {
    if (!Number.isInteger(request.maxTokens) || request.maxTokens < 1) return { refusal: failure(400, "maxTokens must be a positive whole number") };
    maxTokens = Math.min(request.maxTokens, settings.maxTokens);
  }
  let temperature = 0.7;
  if (request.temperature !== undefined) {
    if (typeof request.temperature !== "number") return { refusal: failure(400, "temperature must be a number") };
    temperature = Math.min(2, Math.max(0, request.temperature));
  }
  return {
    body: {
      model: settings.model,
      messages: messages.map(({ role, content }) => ({ role, content })),
      temperature,
      max_tokens: maxTokens,
      stream: false,
    },
  };
}

function upstreamError(status, text) {
  try {
    const error = JSON.parse(text)?.error;
    if (typeof error === "string") return error;
    if (typeof error?.message === "string") return error.message;
  } catch {
    // not JSON: the status says it
  }
  return `Upstream model request failed with status ${status}`;
}

/** The function's answer to the upstream's reply. */
export function proxyAnswer(status, text) {
  if (status < 200 || status >= 300) return failure(200, upstreamError(status, text));
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return failure(200, "Upstream model gave no answer");
  }
  const content = parsed?.choices?.[0]?.message?.content;
  if (typeof content !== "string") return failure(200, "Upstream model gave no answer");
  const body = { success: true, content };
  if (parsed.usage && typeof parsed.usage === "object") {
    // The provider's counts are passed on only when they are whole numbers.
    const count = (value) => (Number.isInteger(value) && value >= 0 ? value : null);
    const counts = [parsed.usage.prompt_tokens, parsed.usage.completion_tokens, parsed.usage.total_tokens].map(count);
    if (counts.some((c) => c !== null)) {
      const [promptTokens, completionTokens, totalTokens] = counts.map((c) => c ?? 0);
      body.usage = { promptTokens, completionTokens, totalTokens };
    }
  }
  return answer(200, body);
}

/** Whether the request's bearer token is a signed-in user's session, asked of the project's auth service. */
async function signedIn(request, settings, fetchImpl) {
  const authorization = request.headers.get("Authorization") ?? "";
  const token = authorization.startsWith("Bearer ") ? authorization.slice(7) : "";
  if (!token || token === settings.supabaseKey) return false;
  const reply = await fetchImpl(`${settings.supabaseUrl.replace(/\/+$/, "")}/auth/v1/user`, {
    headers: { apikey: settings.supabaseKey, Authorization: `Bearer ${token}` },
  });
  if (!reply.ok) return false;
  const user = await reply.json().catch(() => null);
  return typeof user?.id === "string" && user.id.length > 0;
}

export async function handle(request, settings, fetchImpl = fetch) {
  if (request.method === "OPTIONS") return new Response("ok", { headers: CORS });
  if (request.method !== "POST") return failure(405, "Method not allowed");
  if (!(await signedIn(request, settings, fetchImpl))) return failure(401, "Not authenticated");
  if (!settings.upstream || !settings.model) return failure(503, "LLM upstream not configured");
  const prepared = upstreamRequest(await request.text(), settings);
  if (prepared.refusal) return prepared.refusal;
  const headers = { "Content-Type": "application/json", Accept: "application/json" };
  if (settings.apiKey) headers.Authorization = `Bearer ${settings.apiKey}`;
  let reply;
  try {
    reply = await fetchImpl(`${settings.upstream.replace(/\/+$/, "")}/chat/completions`, {
      method: "POST",
      headers,
      body: JSON.stringify(prepared.body),
    });
  } catch (error) {
    return failure(200, `Upstream model unreachable: ${error instanceof Error ? error.message : String(error)}`);
  }
  return proxyAnswer(reply.status, await reply.text());
}
