import { beforeEach, describe, expect, it, vi } from "vitest";
import { getState, LOGIN_REQUIRED_TEXT, resetStore, setState } from "../../../store/core";
import { pageFailure, showPageFailure } from "./pageFailure";

const FALLBACK = "liste alınamadı";

beforeEach(() => {
  resetStore(0);
  setState({ staff: { id: 1, name: "Ada", role: "ADMIN", default_pins: false }, pinLocked: false });
});

describe("a back-room page's failure", () => {
  it.each([
    ["the failure's own text", new Error("Stok yetersiz"), "Stok yetersiz"],
    ["a bare text", "Tedarikçi bulunamadı", "Tedarikçi bulunamadı"],
    ["the page's text for a failure without one", new Error(""), FALLBACK],
    ["the page's text for nothing readable", 42, FALLBACK],
  ])("shows %s on the line", (_, failure, shown) => {
    const setLine = vi.fn();
    showPageFailure(setLine, failure, FALLBACK);
    expect(setLine).toHaveBeenCalledWith(shown);
    expect(pageFailure(failure, FALLBACK)).toBe(shown);
    expect(getState().pinLocked).toBe(false);
  });

  it("locks the application on the login text and leaves the line alone", () => {
    const setLine = vi.fn();
    showPageFailure(setLine, new Error(LOGIN_REQUIRED_TEXT), FALLBACK);
    expect(setLine).not.toHaveBeenCalled();
    expect(getState().pinLocked).toBe(true);
    expect(getState().staff).toBeNull();
  });
});
