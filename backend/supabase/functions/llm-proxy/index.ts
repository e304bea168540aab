// The llm-proxy function as the hosted service's edge runtime serves it. Its settings are the
// function's secrets (set with `supabase secrets set`): LLM_PROXY_UPSTREAM_URL, LLM_PROXY_API_KEY,
// LLM_PROXY_MODEL, and optionally LLM_PROXY_MAX_TOKENS and LLM_PROXY_MAX_REQUEST_BYTES.
// SUPABASE_URL and SUPABASE_ANON_KEY are provided by the runtime.
import { handle, settingsFrom } from "./proxy.js";

Deno.serve((request: Request) => handle(request, settingsFrom((name: string) => Deno.env.get(name))));
