import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { PageLine } from "./PageLine";

describe("a back-room page's message line", () => {
  it.each([
    [null, ""],
    ["", ""],
    ["Stok yetersiz", '<p class="page-line" role="alert">Stok yetersiz</p>'],
    ["<b>", '<p class="page-line" role="alert">&lt;b&gt;</p>'],
  ])("%j shows %j", (line, html) => {
    expect(renderToStaticMarkup(<PageLine line={line} />)).toBe(html);
  });
});
