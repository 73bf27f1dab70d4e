import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { forgetLanDecision, probeLanServer, UNREACHABLE_TEXT } from "../api/transport";
import { PREVIEW_BANNER_TEXT, TransportBanner } from "./TransportBanner";

beforeEach(() => forgetLanDecision());
afterEach(() => {
  vi.unstubAllGlobals();
  forgetLanDecision();
});

describe("the transport banner", () => {
  it.each<[string, string, () => Response, string]>([
    ["a page opened from a file", "file:", () => new Response("{}"), PREVIEW_BANNER_TEXT],
    ["a static server", "http:", () => new Response("<!doctype html>"), PREVIEW_BANNER_TEXT],
    [
      "a program that does not answer",
      "http:",
      () => {
        throw new TypeError("Failed to fetch");
      },
      UNREACHABLE_TEXT,
    ],
    [
      "a proxy whose program is down",
      "https:",
      () => new Response("", { status: 503 }),
      UNREACHABLE_TEXT,
    ],
  ])("over %s says so", async (_, protocol, answer, text) => {
    vi.stubGlobal("location", { protocol });
    vi.stubGlobal("fetch", async () => answer());
    await probeLanServer();
    const html = renderToStaticMarkup(<TransportBanner />);
    expect(html).toContain(text);
    expect(html).not.toContain("button");
  });

  it("shows nothing on the program's own LAN server", async () => {
    vi.stubGlobal("location", { protocol: "http:" });
    vi.stubGlobal(
      "fetch",
      async () => new Response(JSON.stringify({ ok: true, service: "zelvorin" })),
    );
    await probeLanServer();
    expect(renderToStaticMarkup(<TransportBanner />)).toBe("");
  });
});
