// Client side of the bridge. One JSON protocol over two transports: in the desktop host the page
// posts requests through the injected WebKit script-message handler and the host answers by
// calling window.__penloreBridge.receive(json); in web mode requests and answers travel over one
// WebSocket on the same origin, opened with the per-run token from the page address.

export interface BridgeError {
  message: string;
  code?: string;
}

export type EventListener = (data: unknown) => void;

/** What the rest of the front end needs from a bridge; tests supply their own. */
export interface Bridge {
  call<T = unknown>(method: string, params?: unknown): Promise<T>;
  on(event: string, listener: EventListener): () => void;
  readonly mode: "desktop" | "web" | "test";
}

export class BridgeCallError extends Error {
  readonly code: string | undefined;
  constructor(readonly method: string, error: BridgeError) {
    super(error.message);
    this.code = error.code;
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

  call<T = unknown>(method: string, params: unknown = {}): Promise<T> {
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { method, resolve: resolve as (v: unknown) => void, reject });
      try {
        this.send(JSON.stringify({ id, method, params }));
      } catch (error) {
        this.pending.delete(id);
        reject(error);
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
    if (typeof msg.event === "string") {
      for (const listener of [...(this.listeners.get(msg.event) ?? [])]) {
        try {
          listener(msg.data);
        } catch (error) {
          console.error(`[Bridge] Listener for ${msg.event} failed:`, error);
        }
      }
    }
  }

  /** Fails every call still waiting (the connection is gone). */
  protected failPending(reason: string): void {
    const calls = [...this.pending.values()];
    this.pending.clear();
    for (const call of calls) call.reject(new BridgeCallError(call.method, { message: reason }));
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

export class WebSocketBridge extends MessageBridge {
  readonly mode = "web" as const;
  private socket: WebSocket;
  private readonly queue: string[] = [];
  private open = false;

  constructor(private readonly url: string) {
    super();
    this.socket = this.connect();
  }

  private connect(): WebSocket {
    const socket = new WebSocket(this.url);
    socket.onopen = () => {
      this.open = true;
      for (const text of this.queue.splice(0)) socket.send(text);
    };
    socket.onmessage = (event) => this.receive(typeof event.data === "string" ? event.data : "");
    socket.onclose = () => {
      this.open = false;
      this.failPending("Connection to Penlore closed");
      console.warn("[Bridge] Connection closed");
    };
    return socket;
  }

  protected send(text: string): void {
    if (this.open && this.socket.readyState === WebSocket.OPEN) this.socket.send(text);
    else this.queue.push(text);
  }
}

/** The address of the web-mode bridge for a page address: same origin, path /bridge, its token. */
export function webSocketUrl(location: { protocol: string; host: string; search: string; hash: string }): string {
  const params = new URLSearchParams(location.search);
  let token = params.get("token");
  if (!token && location.hash.length > 1) token = new URLSearchParams(location.hash.slice(1)).get("token");
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  // Without a token in the address the page was reloaded; its cookie carries the token then.
  return `${scheme}//${location.host}/bridge${token ? `?token=${encodeURIComponent(token)}` : ""}`;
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
  return new WebSocketBridge(webSocketUrl(win.location));
}
