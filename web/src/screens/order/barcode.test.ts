import { describe, expect, it } from "vitest";
import { BarcodeBuffer, isTypingTarget } from "./barcode";

function feed(buffer: BarcodeBuffer, keys: [string, number][]): (string | null)[] {
  return keys.map(([key, at]) => buffer.key(key, at).code);
}

function burst(code: string, start: number, gap: number): [string, number][] {
  return [...code].map((d, i) => [d, start + i * gap] as [string, number]);
}

describe("BarcodeBuffer", () => {
  it("reads a fast burst of six or more digits ended by Enter as one code", () => {
    const buffer = new BarcodeBuffer();
    const keys = [...burst("2712345012507", 0, 10), ["Enter", 130] as [string, number]];
    const codes = feed(buffer, keys);
    expect(codes.at(-1)).toBe("2712345012507");
    expect(codes.slice(0, -1).every((c) => c === null)).toBe(true);
  });

  it("suppresses the Enter that completes a code and only that one", () => {
    const buffer = new BarcodeBuffer();
    feed(buffer, burst("123456", 0, 5));
    expect(buffer.key("Enter", 30).preventDefault).toBe(true);
    expect(buffer.key("Enter", 35).preventDefault).toBe(false);
  });

  it("does not send five digits, and forgets them after Enter", () => {
    const buffer = new BarcodeBuffer();
    expect(feed(buffer, [...burst("12345", 0, 5), ["Enter", 30]]).at(-1)).toBeNull();
    // The next burst starts afresh: one more digit would not complete the earlier five.
    expect(
      feed(buffer, [
        ["6", 40],
        ["Enter", 45],
      ]).at(-1),
    ).toBeNull();
  });

  it("drops digits typed with pauses longer than 60 ms", () => {
    const buffer = new BarcodeBuffer();
    const codes = feed(buffer, [...burst("123456", 0, 61), ["Enter", 6 * 61]]);
    expect(codes.at(-1)).toBeNull();
  });

  it("keeps a burst whose gaps are exactly 60 ms", () => {
    const buffer = new BarcodeBuffer();
    expect(feed(buffer, [...burst("123456", 0, 60), ["Enter", 360]]).at(-1)).toBe("123456");
  });

  it("starts a new code after a pause instead of gluing it to older digits", () => {
    const buffer = new BarcodeBuffer();
    feed(buffer, burst("999", 0, 5));
    const codes = feed(buffer, [...burst("123456", 1000, 5), ["Enter", 1040]]);
    expect(codes.at(-1)).toBe("123456");
  });
});

describe("isTypingTarget", () => {
  it("treats inputs, text areas and editable elements as typing", () => {
    expect(isTypingTarget({ tagName: "INPUT" } as unknown as EventTarget)).toBe(true);
    expect(isTypingTarget({ tagName: "textarea" } as unknown as EventTarget)).toBe(true);
    expect(
      isTypingTarget({ tagName: "DIV", isContentEditable: true } as unknown as EventTarget),
    ).toBe(true);
    expect(isTypingTarget({ tagName: "BUTTON" } as unknown as EventTarget)).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
  });
});
