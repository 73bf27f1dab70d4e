// The one way from the staff application to the core. In the desktop window the shell injects an
// IPC bridge; in a browser on the local network the LAN server answers POST /api/command; anywhere
// else the in-page preview backend answers, once one is installed. Every failure reaches the
// caller as an Error whose message is the Turkish text to show.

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

let lanDecision: boolean | undefined;
let previewBackend: PreviewBackend | null = null;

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
}

function isSuccess(status: number): boolean {
  return status >= 200 && status < 300;
}

export async function probeLanServer(): Promise<boolean> {
  if (hasIpcBridge()) return false;
  if (lanDecision !== undefined) return lanDecision;
  let outcome = false;
  try {
    const response = await fetch("/api/health", { credentials: "include" });
    const body: unknown = await response.json();
    outcome =
      isSuccess(response.status) &&
      typeof body === "object" &&
      body !== null &&
      (body as { ok?: unknown }).ok === true &&
      (body as { service?: unknown }).service === "zelvorin";
  } catch {
    outcome = false;
  }
  lanDecision = outcome;
  return outcome;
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
