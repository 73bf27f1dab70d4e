import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, periodFileName } from "./commands";
import {
  callCommand,
  forgetLanDecision,
  installPreviewBackend,
  logoutLan,
  PREVIEW_MISSING_TEXT,
  probeLanServer,
  onTransportChange,
  PROBE_TIMEOUT_MS,
  transportMode,
  UNREACHABLE_TEXT,
} from "./transport";

type Route = (init: RequestInit | undefined) => { status: number; body: unknown };

// A stand-in for the network: answers by path and records every request.
function network(routes: Record<string, Route>) {
  const requests: Array<{ path: string; init?: RequestInit }> = [];
  const fetchMock = vi.fn(async (path: string, init?: RequestInit) => {
    requests.push({ path, init });
    const route = routes[path];
    if (!route) throw new TypeError("Failed to fetch");
    const { status, body } = route(init);
    return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
  });
  vi.stubGlobal("fetch", fetchMock);
  return requests;
}

const healthy: Route = () => ({ status: 200, body: { ok: true, service: "zelvorin" } });

function installBridge(invoke: (command: string, args: unknown) => Promise<unknown>) {
  const calls: Array<{ command: string; args: unknown }> = [];
  vi.stubGlobal("__ZELVORIN_IPC__", {
    invoke: (command: string, args: unknown) => {
      calls.push({ command, args });
      return invoke(command, args);
    },
  });
  return calls;
}

beforeEach(() => {
  forgetLanDecision();
  installPreviewBackend(null);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("in the desktop window", () => {
  it("goes over IPC and never probes the LAN or logs out there", async () => {
    const requests = network({ "/api/health": healthy });
    const calls = installBridge(async () => ({ id: 7 }));
    await expect(callCommand("get_order", { order_id: 7 })).resolves.toEqual({ id: 7 });
    await logoutLan();
    expect(await probeLanServer()).toBe(false);
    expect(calls).toEqual([{ command: "get_order", args: { order_id: 7 } }]);
    expect(requests).toEqual([]);
  });

  it("turns a text rejection of the bridge into an error carrying that text", async () => {
    installBridge(() => Promise.reject("masa bulunamadı"));
    const failure = await callCommand("get_order", { order_id: 1 }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe("masa bulunamadı");
  });

  it("saves text files through the bridge directly and passes its bare text failure on", async () => {
    const calls = installBridge(async (command) =>
      command === "save_text_file" ? "/home/k/İndirilenler/menu.json" : null,
    );
    await expect(api.saveText("menu", "json", "{}")).resolves.toBe(
      "/home/k/İndirilenler/menu.json",
    );
    expect(calls[0]).toEqual({
      command: "save_text_file",
      args: { name: "menu", ext: "json", text: "{}" },
    });

    installBridge(() => Promise.reject("dosya adı geçersiz"));
    await expect(api.saveText("menu", "json", "{}")).rejects.toBe("dosya adı geçersiz");
  });

  it("exports the period through save_period_csv", async () => {
    const calls = installBridge(async () => "/home/k/İndirilenler/zelvorin-rapor.csv");
    await api.exportPeriod("2026-01-01", "2026-01-31", 1);
    expect(calls).toEqual([
      {
        command: "save_period_csv",
        args: { start_date: "2026-01-01", end_date: "2026-01-31", staff_id: 1 },
      },
    ]);
  });
});

describe("in a browser served by the LAN server", () => {
  it("probes once and posts every command with its arguments", async () => {
    const requests = network({
      "/api/health": healthy,
      "/api/command": () => ({ status: 200, body: { done: true } }),
    });
    await callCommand("get_menu");
    await callCommand("get_order", { order_id: 3 });
    expect(requests.map((r) => r.path)).toEqual(["/api/health", "/api/command", "/api/command"]);
    const post = requests[1].init!;
    expect(post.method).toBe("POST");
    expect(post.credentials).toBe("include");
    expect((post.headers as Record<string, string>)["Content-Type"]).toBe("application/json");
    expect(JSON.parse(String(post.body))).toEqual({ cmd: "get_menu", args: {} });
    expect(JSON.parse(String(requests[2].init!.body))).toEqual({
      cmd: "get_order",
      args: { order_id: 3 },
    });
  });

  it.each([
    [400, { error: "masa bulunamadı" }, "masa bulunamadı"],
    [401, { error: "önce PIN ile giriş yap" }, "önce PIN ile giriş yap"],
    [500, {}, "işlem tamamlanamadı"],
    [400, { error: "" }, "işlem tamamlanamadı"],
    [400, [], "işlem tamamlanamadı"],
  ])("a %d answer %j rejects with %s", async (status, body, text) => {
    network({ "/api/health": healthy, "/api/command": () => ({ status, body }) });
    await expect(callCommand("open_or_get_order", { table_id: 1 })).rejects.toThrow(text);
  });

  it("fails with the parser's message when the answer is not JSON", async () => {
    network({ "/api/health": healthy, "/api/command": () => ({ status: 200, body: "<html>" }) });
    const failure = (await callCommand("get_menu").catch((e: unknown) => e)) as Error;
    expect(failure).toBeInstanceOf(Error);
    expect(failure.message).not.toBe("işlem tamamlanamadı");
    expect(failure.message).not.toBe("");
  });

  it("sends an omitted optional staff id as null and drops record fields left undefined", async () => {
    const requests = network({
      "/api/health": healthy,
      "/api/command": () => ({ status: 200, body: {} }),
    });
    await api.openOrder(4);
    await api.upsertProduct({
      categoryId: 1,
      name: "Latte",
      priceKurus: 17000,
      vatRate: 10,
      isActive: true,
    });
    const args = requests
      .filter((r) => r.path === "/api/command")
      .map((r) => JSON.parse(String(r.init!.body)).args);
    expect(args[0]).toEqual({ table_id: 4, staff_id: null });
    expect(args[1]).toEqual({
      category_id: 1,
      name: "Latte",
      price_kurus: 17000,
      vat_rate: 10,
      is_active: true,
      staff_id: null,
    });
    expect("id" in args[1]).toBe(false);
  });

  it("stays on the LAN after a network failure instead of falling back", async () => {
    let up = true;
    network({
      "/api/health": healthy,
      "/api/command": () => {
        if (!up) throw new TypeError("Failed to fetch");
        return { status: 200, body: 1 };
      },
    });
    installPreviewBackend(() => "preview");
    await expect(callCommand("get_menu")).resolves.toBe(1);
    up = false;
    await expect(callCommand("get_menu")).rejects.toThrow("Failed to fetch");
  });

  it("logs out with a POST to /api/logout", async () => {
    const requests = network({
      "/api/health": healthy,
      "/api/logout": () => ({ status: 200, body: {} }),
    });
    await logoutLan();
    expect(requests.map((r) => [r.path, r.init?.method])).toEqual([
      ["/api/health", undefined],
      ["/api/logout", "POST"],
    ]);
  });
});

describe("a page served over HTTP whose program does not answer", () => {
  beforeEach(() => {
    vi.stubGlobal("location", { protocol: "http:" });
  });

  const timedOut = () => {
    throw new DOMException("signal timed out", "TimeoutError");
  };
  const gone = () => {
    throw new TypeError("Failed to fetch");
  };

  it.each<[string, Route]>([
    ["a network error", gone],
    ["a time-out", timedOut],
    ["a 502 of a proxy", () => ({ status: 502, body: "Bad Gateway" })],
    [
      "a 500 with the program's own body",
      () => ({ status: 500, body: { ok: true, service: "zelvorin" } }),
    ],
  ])("after %s never starts the preview, and probes again", async (_, failing) => {
    let health: Route = failing;
    const requests = network({
      "/api/health": (init) => health(init),
      "/api/command": () => ({ status: 200, body: { from: "the program" } }),
    });
    const seen: string[] = [];
    installPreviewBackend((command) => {
      seen.push(command);
      return "from the preview";
    });

    await expect(callCommand("verify_pin", { pin_code: "6071" })).rejects.toThrow(UNREACHABLE_TEXT);
    expect(transportMode()).toBe("unreachable");
    await expect(callCommand("verify_pin", { pin_code: "6071" })).rejects.toThrow(UNREACHABLE_TEXT);
    expect(seen).toEqual([]);
    expect(requests.filter((r) => r.path === "/api/health")).toHaveLength(2);
    expect(requests.every((r) => r.path !== "/api/command")).toBe(true);
    expect(requests[0].init?.signal).toBeInstanceOf(AbortSignal);

    health = healthy;
    await expect(callCommand("get_menu")).resolves.toEqual({ from: "the program" });
    expect(transportMode()).toBe("lan");
    expect(seen).toEqual([]);
  });

  it.each([
    ["without an answer", false],
    ["with an answer whose body stalls", true],
  ])("gives up %s after the probe's time and stays undecided", async (_, headersArrive) => {
    vi.useFakeTimers();
    try {
      vi.stubGlobal(
        "fetch",
        (_path: string, init?: RequestInit) =>
          new Promise<Response>((resolve, reject) => {
            const stop = () => reject(new DOMException("aborted", "AbortError"));
            init?.signal?.addEventListener("abort", stop);
            if (headersArrive) {
              const body = new ReadableStream({
                start(controller) {
                  init?.signal?.addEventListener("abort", () =>
                    controller.error(new DOMException("aborted", "AbortError")),
                  );
                },
              });
              resolve(new Response(body, { status: 200 }));
            }
          }),
      );
      const probe = probeLanServer();
      await vi.advanceTimersByTimeAsync(PROBE_TIMEOUT_MS - 1);
      expect(transportMode()).toBe("unknown");
      await vi.advanceTimersByTimeAsync(1);
      await expect(probe).resolves.toBe(false);
      expect(transportMode()).toBe("unreachable");
    } finally {
      vi.useRealTimers();
    }
  });

  it("does not log out while unreachable", async () => {
    const requests = network({ "/api/health": gone });
    await logoutLan();
    expect(requests.map((r) => r.path)).toEqual(["/api/health"]);
  });

  it("tells its listeners when the decision changes", async () => {
    let health: Route = gone;
    network({ "/api/health": (init) => health(init) });
    const modes: string[] = [];
    const stop = onTransportChange(() => modes.push(transportMode()));
    await probeLanServer();
    await probeLanServer();
    health = healthy;
    await probeLanServer();
    stop();
    expect(modes).toEqual(["unreachable", "lan"]);
  });
});

describe("anywhere else", () => {
  it.each<[string, Route | undefined]>([
    ["another service", () => ({ status: 200, body: { ok: true, service: "başka" } })],
    ["a static server's missing file", () => ({ status: 404, body: "Not found" })],
    ["an answer that is not JSON", () => ({ status: 200, body: "<!doctype html>" })],
    ["no server at all", undefined],
  ])("%s selects the preview backend for the whole page", async (_, health) => {
    const requests = network(health ? { "/api/health": health } : {});
    const seen: string[] = [];
    installPreviewBackend((command) => {
      seen.push(command);
      return [];
    });
    await expect(callCommand("get_menu")).resolves.toEqual([]);
    await expect(callCommand("get_zones_with_tables")).resolves.toEqual([]);
    expect(seen).toEqual(["get_menu", "get_zones_with_tables"]);
    expect(requests.filter((r) => r.path === "/api/health")).toHaveLength(1);
    expect(transportMode()).toBe("preview");
  });

  it("runs a page opened from a file in the preview without asking anything", async () => {
    vi.stubGlobal("location", { protocol: "file:" });
    const requests = network({ "/api/health": healthy });
    installPreviewBackend(() => "preview");
    await expect(callCommand("get_menu")).resolves.toBe("preview");
    expect(requests).toEqual([]);
  });

  it("fails every command with the preview's text while no preview backend is installed", async () => {
    network({});
    await expect(callCommand("verify_pin", { pin_code: "6071" })).rejects.toThrow(
      PREVIEW_MISSING_TEXT,
    );
  });

  it("passes a preview failure on as an error", async () => {
    network({});
    installPreviewBackend(() => {
      throw new Error("PIN hatalı");
    });
    await expect(callCommand("verify_pin", { pin_code: "0000" })).rejects.toThrow("PIN hatalı");
  });

  it("names the period file from both dates as sent", () => {
    expect(periodFileName("2026-01-01", "2026-01-31")).toBe(
      "zelvorin-rapor-2026-01-01_2026-01-31.csv",
    );
  });
});
