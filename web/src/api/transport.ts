// The one way from the staff application to the core. In the desktop window the shell injects an
// IPC bridge; in a browser on the local network the LAN server answers POST /api/command; where
// there is plainly no program (a page opened from a file, or a server that answers and is not the
// program) the in-page preview backend answers, once one is installed. A program that does not
// answer at the moment (a network error, a time-out, a 5xx) is not taken for "no program": the
// call fails with the unreachable text and the next call probes again, so a tablet that starts
// while the Wi-Fi blinks never takes orders that exist only in its memory. Every failure reaches
// the caller as an Error whose message is the Turkish text to show.

export type CommandArgs = Record<string, unknown>;

interface IpcBridge {
  invoke(command: string, args: CommandArgs): Promise<unknown>;
}

// The in-page backend used when the page runs neither in the program's window nor from its LAN
// server. It answers synchronously or throws an Error with a Turkish text.
export type PreviewBackend = (command: string, args: CommandArgs) => unknown;

export const FAILED_TEXT = "işlem tamamlanamadı";
// Without an installed preview backend every command answers with the text the preview gives
// for what only the program can do.
export const PREVIEW_MISSING_TEXT = "tarayıcı önizlemesinde yok, uygulamada çalışır";

// Shown while the page cannot tell whether the program is there: it answers nothing right now.
export const UNREACHABLE_TEXT = "Programa ulaşılamıyor, yeniden deneniyor";
// A probe that has no answer after this long counts as unreachable.
export const PROBE_TIMEOUT_MS = 4000;

// How commands travel: decided once for the page, except that "unreachable" is only the outcome
// of the last probe and is tried again.
export type TransportMode = "unknown" | "ipc" | "lan" | "preview" | "unreachable";

let lanDecision: boolean | undefined;
let lastProbe: "unknown" | "unreachable" = "unknown";
let previewBackend: PreviewBackend | null = null;
const listeners = new Set<() => void>();

function setLastProbe(outcome: "unknown" | "unreachable"): void {
  const before = transportMode();
  lastProbe = outcome;
  if (transportMode() !== before) for (const listener of listeners) listener();
}

function decide(value: boolean): void {
  const before = transportMode();
  lanDecision = value;
  lastProbe = "unknown";
  if (transportMode() !== before) for (const listener of listeners) listener();
}

export function transportMode(): TransportMode {
  if (hasIpcBridge()) return "ipc";
  if (lanDecision === true) return "lan";
  if (lanDecision === false) return "preview";
  return lastProbe;
}

export function onTransportChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function bridge(): IpcBridge | undefined {
  const candidate = (globalThis as { __ZELVORIN_IPC__?: IpcBridge }).__ZELVORIN_IPC__;
  return candidate && typeof candidate.invoke === "function" ? candidate : undefined;
}

export function hasIpcBridge(): boolean {
  return bridge() !== undefined;
}

export function installPreviewBackend(backend: PreviewBackend | null): void {
  previewBackend = backend;
}

// A reload forgets the LAN decision; tests that play several page loads call this in between.
export function forgetLanDecision(): void {
  lanDecision = undefined;
  lastProbe = "unknown";
}

function isSuccess(status: number): boolean {
  return status >= 200 && status < 300;
}

function pageProtocol(): string | undefined {
  return (globalThis as { location?: { protocol?: unknown } }).location?.protocol as
    string | undefined;
}

// An address of its own to ask: a page served over HTTP. A page opened from a file has none and
// plainly runs without the program.
function servedOverHttp(): boolean {
  const protocol = pageProtocol();
  return protocol === "http:" || protocol === "https:";
}

type ProbeOutcome = "lan" | "preview" | "unreachable";

async function probeOnce(): Promise<ProbeOutcome> {
  if (pageProtocol() === "file:") return "preview";
  // A controller of its own rather than AbortSignal.timeout, which older tablet browsers lack.
  // It covers the answer's body too: a program that stalls half-way has not answered.
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), PROBE_TIMEOUT_MS);
  try {
    let response: Response;
    try {
      response = await fetch("/api/health", {
        credentials: "include",
        cache: "no-store",
        signal: abort.signal,
      });
    } catch {
      // No answer at all. From a page served over HTTP the program may be there and just not
      // reachable this moment; without such an address there is nothing to wait for.
      return servedOverHttp() ? "unreachable" : "preview";
    }
    if (response.status >= 500) return "unreachable";
    let body: unknown;
    try {
      body = await response.json();
    } catch {
      if (abort.signal.aborted) return "unreachable";
      // A server that answers with something else than JSON (a static server's index page).
      return "preview";
    }
    const ours =
      isSuccess(response.status) &&
      typeof body === "object" &&
      body !== null &&
      (body as { ok?: unknown }).ok === true &&
      (body as { service?: unknown }).service === "zelvorin";
    return ours ? "lan" : "preview";
  } finally {
    clearTimeout(timer);
  }
}

// True when the page talks to the LAN server. Once decided (the program, or plainly no program)
// the answer holds for the page's life; an unreachable program decides nothing.
export async function probeLanServer(): Promise<boolean> {
  if (hasIpcBridge()) return false;
  if (lanDecision !== undefined) return lanDecision;
  const outcome = await probeOnce();
  if (outcome === "unreachable") {
    if (lanDecision === undefined) setLastProbe("unreachable");
    return lanDecision ?? false;
  }
  decide(outcome === "lan");
  return lanDecision ?? false;
}

export async function postCommand(command: string, args: CommandArgs): Promise<unknown> {
  const response = await fetch("/api/command", {
    method: "POST",
    credentials: "include",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ cmd: command, args }),
  });
  // A body that does not parse fails the call with the parser's own message.
  const body: unknown = await response.json();
  if (!isSuccess(response.status)) {
    const text =
      typeof body === "object" && body !== null ? (body as { error?: unknown }).error : undefined;
    throw new Error(typeof text === "string" && text !== "" ? text : FAILED_TEXT);
  }
  return body;
}

export function invokeIpc(command: string, args: CommandArgs = {}): Promise<unknown> {
  const ipc = bridge();
  if (!ipc) return Promise.reject(new Error(FAILED_TEXT));
  return ipc.invoke(command, args);
}

function asError(failure: unknown): Error {
  return failure instanceof Error ? failure : new Error(String(failure));
}

export async function callCommand<T = unknown>(command: string, args?: CommandArgs): Promise<T> {
  try {
    if (hasIpcBridge()) return (await invokeIpc(command, args)) as T;
    if (await probeLanServer()) return (await postCommand(command, args ?? {})) as T;
    if (lanDecision === undefined) throw new Error(UNREACHABLE_TEXT);
    if (!previewBackend) throw new Error(PREVIEW_MISSING_TEXT);
    return previewBackend(command, args ?? {}) as T;
  } catch (failure) {
    throw asError(failure);
  }
}

export async function logoutLan(): Promise<void> {
  if (!(await probeLanServer())) return;
  try {
    await fetch("/api/logout", { method: "POST", credentials: "include" });
  } catch {
    // Locking the screen never waits on, nor fails by, the logout answer.
  }
}

export function downloadText(fileName: string, text: string): void {
  const blob = new Blob([text], { type: "text/plain;charset=utf-8" });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}
