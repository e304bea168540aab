// Client side of the bridge. One JSON protocol over two transports: in the desktop host the page
// posts requests through the injected WebKit script-message handler and the host answers by
// calling window.__penloreBridge.receive(json); in web mode requests and answers travel over one
// WebSocket on the same origin, opened with the per-run token from the page address.
//
// Web mode's connection is told through two pseudo-events of bridge.on():
//   "bridge.state" {state}: "connected"; "reconnecting" (the socket dropped, a new one is being
//     opened); "stopped" (Penlore is gone: nothing more can be sent); "elsewhere" (another tab
//     edits; takeOver() moves editing here);
//   "bridge.reconnected" {}: this page may edit again after a drop or a take-over; what it shows
//     must be fetched again, since events sent meanwhile are gone.
// Calls settle in every state: made while the page cannot edit, they are refused at once, and
// those waiting when the connection goes are refused then.

export interface BridgeError {
  message: string;
  code?: string;
  /** Catalogue path of the text to show in place of the message. */
  key?: string;
}

export type EventListener = (data: unknown) => void;

export type ConnectionState = "connected" | "reconnecting" | "stopped" | "elsewhere";

/** What the rest of the front end needs from a bridge; tests supply their own. */
export interface Bridge {
  call<T = unknown>(method: string, params?: unknown): Promise<T>;
  on(event: string, listener: EventListener): () => void;
  readonly mode: "desktop" | "web" | "test";
  /** Web mode's connection; a bridge without one is always connected. */
  readonly connectionState?: ConnectionState;
  /** Web mode: moves editing to this page from the tab that has it. */
  takeOver?(): Promise<void>;
}

export class BridgeCallError extends Error {
  readonly code: string | undefined;
  readonly key: string | undefined;
  constructor(readonly method: string, error: BridgeError) {
    super(error.message);
    this.code = error.code;
    this.key = error.key;
  }
}

interface PendingCall {
  method: string;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

/** Request ids, pending replies and event fan-out, shared by both transports. */
export abstract class MessageBridge implements Bridge {
  abstract readonly mode: "desktop" | "web" | "test";
  private nextId = 1;
  private readonly pending = new Map<number, PendingCall>();
  private readonly listeners = new Map<string, Set<EventListener>>();

  protected abstract send(text: string): void;

  /** Why calls cannot be sent now, or null when they can. */
  protected refusal(): BridgeError | null {
    return null;
  }

  call<T = unknown>(method: string, params: unknown = {}): Promise<T> {
    const refused = this.refusal();
    if (refused) return Promise.reject(new BridgeCallError(method, refused));
    return this.request<T>(method, params);
  }

  /** Sends a request whatever the connection's state (the transport's own messages). */
  protected request<T>(method: string, params: unknown): Promise<T> {
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { method, resolve: resolve as (v: unknown) => void, reject });
      try {
        this.send(JSON.stringify({ id, method, params }));
      } catch (error) {
        this.pending.delete(id);
        reject(error instanceof BridgeCallError ? error : new BridgeCallError(method, { message: error instanceof Error ? error.message : String(error) }));
      }
    });
  }

  on(event: string, listener: EventListener): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(listener);
    return () => set!.delete(listener);
  }

  /** Entry point for everything the host sends: a reply or an event, as text or as an object. */
  receive(message: unknown): void {
    let parsed: unknown = message;
    if (typeof message === "string") {
      try {
        parsed = JSON.parse(message);
      } catch {
        console.error("[Bridge] Dropped a message that is not JSON");
        return;
      }
    }
    if (!parsed || typeof parsed !== "object") return;
    const msg = parsed as Record<string, unknown>;
    if (typeof msg.id === "number") {
      const call = this.pending.get(msg.id);
      if (!call) return;
      this.pending.delete(msg.id);
      if (msg.error && typeof msg.error === "object") {
        call.reject(new BridgeCallError(call.method, msg.error as BridgeError));
      } else {
        call.resolve(msg.result);
      }
      return;
    }
    if (typeof msg.event === "string") this.emit(msg.event, msg.data);
  }

  protected emit(event: string, data: unknown): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) {
      try {
        listener(data);
      } catch (error) {
        console.error(`[Bridge] Listener for ${event} failed:`, error);
      }
    }
  }

  /** Fails every call still waiting (the connection is gone). */
  protected failPending(reason: string | BridgeError): void {
    const error = typeof reason === "string" ? { message: reason } : reason;
    const calls = [...this.pending.values()];
    this.pending.clear();
    for (const call of calls) call.reject(new BridgeCallError(call.method, error));
  }
}

/** The object the desktop host injects before any page script runs. */
interface InjectedBridge {
  desktop?: boolean;
  send(text: string): void;
  receive: ((text: unknown) => void) | null;
}

interface HostGlobals {
  webkit?: { messageHandlers?: { penlore?: { postMessage(message: unknown): void } } };
  __penloreBridge?: InjectedBridge;
}

export class DesktopBridge extends MessageBridge {
  readonly mode = "desktop" as const;
  constructor(private readonly sendText: (text: string) => void) {
    super();
  }
  protected send(text: string): void {
    this.sendText(text);
  }
}

/** The part of a WebSocket the bridge uses (tests drive their own). */
export interface SocketLike {
  readonly readyState: number;
  send(text: string): void;
  close(code?: number): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: { code: number }) => void) | null;
}

export interface WebSocketBridgeOptions {
  createSocket?: (url: string) => SocketLike;
  setTimer?: (run: () => void, ms: number) => void;
}

/** Waits before each attempt to open a socket again; after the last one fails, Penlore has stopped. */
export const RECONNECT_DELAYS_MS = [0, 250, 1000];
/** The close code of a server that is shutting down: no point in trying again. */
const GOING_AWAY = 1001;
/** The largest message penlore-web takes (BridgeLimits::maxMessageBytes). */
export const MAX_MESSAGE_BYTES = 16 * 1024 * 1024;
/** The code of a call refused because its message is larger than that. */
export const TOO_LARGE = "too_large";
const OPEN = 1;

const REFUSALS: Record<Exclude<ConnectionState, "connected">, BridgeError> = {
  reconnecting: { message: "The connection to Penlore was lost", code: "reconnecting", key: "connection.reconnecting" },
  stopped: { message: "Penlore has stopped", code: "stopped", key: "connection.stoppedTitle" },
  elsewhere: { message: "Penlore is open in another tab", code: "elsewhere", key: "connection.elsewhereTitle" },
};

/**
 * Web mode. The server says on each socket whether this page edits ("bridge.editing"); until it
 * has said so for the first socket, calls wait in a queue. A socket that drops is opened again
 * (RECONNECT_DELAYS_MS); when none opens, or the server says it is going away, Penlore has stopped.
 */
export class WebSocketBridge extends MessageBridge {
  readonly mode = "web" as const;
  private socket: SocketLike | null = null;
  private readonly queue: string[] = [];
  private state: ConnectionState | "connecting" = "connecting";
  private failedAttempts = 0;
  private readonly createSocket: (url: string) => SocketLike;
  private readonly setTimer: (run: () => void, ms: number) => void;

  constructor(private readonly url: string, options: WebSocketBridgeOptions = {}) {
    super();
    this.createSocket = options.createSocket ?? ((address) => new WebSocket(address) as unknown as SocketLike);
    this.setTimer = options.setTimer ?? ((run, ms) => void setTimeout(run, ms));
    this.on("bridge.editing", (data) => this.editingChanged((data as { editing?: unknown } | null)?.editing === true));
    this.connect();
  }

  get connectionState(): ConnectionState {
    // Before the first answer nothing has gone wrong: the page waits as when it is loading.
    return this.state === "connecting" ? "connected" : this.state;
  }

  takeOver(): Promise<void> {
    if (this.state !== "elsewhere") return Promise.resolve();
    return this.request("bridge.takeOver", {}).then(() => undefined);
  }

  protected refusal(): BridgeError | null {
    return this.state === "connecting" || this.state === "connected" ? null : REFUSALS[this.state];
  }

  protected send(text: string): void {
    // The server drops a socket that brings a larger frame, leaving the call unanswered.
    if (text.length * 3 > MAX_MESSAGE_BYTES && new TextEncoder().encode(text).length > MAX_MESSAGE_BYTES) {
      throw new BridgeCallError("", { message: "Message too large", code: TOO_LARGE });
    }
    if (this.state === "connecting") this.queue.push(text);
    else if (this.socket && this.socket.readyState === OPEN) this.socket.send(text);
    else throw new Error(REFUSALS.reconnecting.message); // closed, and not yet told so
  }

  private connect(): void {
    const socket = this.createSocket(this.url);
    this.socket = socket;
    let answered = false; // the server said where this socket stands
    socket.onmessage = (event) => {
      if (this.socket !== socket) return;
      answered = true;
      this.receive(typeof event.data === "string" ? event.data : "");
    };
    socket.onclose = (event) => {
      if (this.socket !== socket) return;
      this.socket = null;
      if (this.state === "stopped") return;
      if (event.code === GOING_AWAY) return this.stop();
      if (answered) {
        console.warn("[Bridge] Connection closed, reconnecting");
        this.failedAttempts = 0;
        if (this.state !== "connecting") this.setState("reconnecting");
        this.failPending(REFUSALS.reconnecting);
      } else {
        this.failedAttempts++;
      }
      if (this.failedAttempts >= RECONNECT_DELAYS_MS.length) return this.stop();
      this.setTimer(() => this.state !== "stopped" && this.connect(), RECONNECT_DELAYS_MS[this.failedAttempts]);
    };
  }

  private editingChanged(editing: boolean): void {
    if (this.state === "stopped") return;
    this.failedAttempts = 0;
    const before = this.state;
    if (!editing) {
      this.queue.length = 0;
      this.setState("elsewhere");
      this.failPending(REFUSALS.elsewhere);
      return;
    }
    this.setState("connected");
    if (before === "connecting") {
      for (const text of this.queue.splice(0)) this.socket?.send(text);
    } else if (before !== "connected") {
      this.emit("bridge.reconnected", {});
    }
  }

  private stop(): void {
    console.warn("[Bridge] Penlore has stopped");
    this.queue.length = 0;
    this.setState("stopped");
    this.failPending(REFUSALS.stopped);
    this.socket?.close();
    this.socket = null;
  }

  private setState(state: ConnectionState): void {
    if (this.state === state) return;
    this.state = state;
    this.emit("bridge.state", { state });
  }
}

/**
 * The address of the web-mode bridge for a page address: same origin, path /bridge, its token and
 * the page's tab id (so the same page coming back after a dropped socket goes on editing).
 */
export function webSocketUrl(location: { protocol: string; host: string; search: string; hash: string }, tab = ""): string {
  const params = new URLSearchParams(location.search);
  let token = params.get("token");
  if (!token && location.hash.length > 1) token = new URLSearchParams(location.hash.slice(1)).get("token");
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  // Without a token in the address the page was reloaded; its cookie carries the token then.
  const query = new URLSearchParams();
  if (token) query.set("token", token);
  if (tab) query.set("tab", tab);
  const text = query.toString();
  return `${scheme}//${location.host}/bridge${text ? `?${text}` : ""}`;
}

/** This tab's id, kept for the tab's life (reloads included) in its session storage. */
function tabId(win: Window): string {
  const key = "penlore_tab_id";
  try {
    const known = win.sessionStorage.getItem(key);
    if (known && /^[A-Za-z0-9_-]{1,64}$/.test(known)) return known;
  } catch {
    // Storage refused: an id for this page only.
  }
  const bytes = new Uint8Array(16);
  win.crypto.getRandomValues(bytes);
  const id = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  try {
    win.sessionStorage.setItem(key, id);
  } catch {
    // As above.
  }
  return id;
}

/** Takes the run's token out of the address bar (the cookie carries it for reloads), so it is
 * neither kept in the history nor in the offline cache. */
function forgetTokenInAddress(win: Window): void {
  const url = new URL(win.location.href);
  const hash = new URLSearchParams(url.hash.slice(1));
  if (!url.searchParams.has("token") && !hash.has("token")) return;
  url.searchParams.delete("token");
  hash.delete("token");
  url.hash = hash.toString();
  win.history.replaceState(win.history.state, "", url.href);
}

/** Picks the transport: the host's injected bridge (or its WebKit handler) means desktop mode,
 * else web mode. */
export function connectBridge(win: Window = window): Bridge {
  const w = win as unknown as HostGlobals;
  const injected = w.__penloreBridge;
  if (injected && typeof injected.send === "function") {
    const bridge = new DesktopBridge((text) => injected.send(text));
    injected.receive = (message: unknown) => bridge.receive(message);
    return bridge;
  }
  const handler = w.webkit?.messageHandlers?.penlore;
  if (handler) {
    const bridge = new DesktopBridge((text) => handler.postMessage(text));
    try {
      (w as { __penloreBridge?: unknown }).__penloreBridge = { desktop: true, send: (text: string) => handler.postMessage(text), receive: (m: unknown) => bridge.receive(m) };
    } catch {
      // A read-only global belongs to the host; it then delivers through its own object.
    }
    return bridge;
  }
  const bridge = new WebSocketBridge(webSocketUrl(win.location, tabId(win)));
  forgetTokenInAddress(win);
  return bridge;
}
