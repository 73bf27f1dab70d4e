import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getState, resetStore, setState } from "../../store/core";
import { installFakeCore, refuse, uninstallFakeCore } from "../order/fakeCore";
import type { DocumentForm } from "./documentsLogic";
import { fixShift, saveDocument } from "./tabActions";

beforeEach(() => {
  resetStore(0);
  setState({
    staff: { id: 1, name: "Ayşe", role: "ADMIN", default_pins: false },
    pinLocked: false,
  });
});
afterEach(uninstallFakeCore);

describe("correcting a shift", () => {
  it("sends both fields as Unix seconds read at UTC+3", async () => {
    const core = installFakeCore({ "module:fix_shift": () => null });
    expect(await fixShift(5, "2026-01-16T09:00", "2026-01-16T17:30")).toBe(true);
    expect(core.calls).toEqual([
      [
        "module:fix_shift",
        {
          id: 5,
          started_at: Date.parse("2026-01-16T06:00:00Z") / 1000,
          ended_at: Date.parse("2026-01-16T14:30:00Z") / 1000,
        },
      ],
    ]);
  });

  it.each([
    ["", "2026-01-16T17:30"],
    ["2026-01-16T09:00", "2026-02-30T10:00"],
  ])("sends nothing for %j … %j and asks for both times", async (start, end) => {
    const core = installFakeCore({});
    expect(await fixShift(5, start, end)).toBe(false);
    expect(core.calls).toEqual([]);
    expect(getState().error).toBe("Giriş ve çıkış saatini seç");
  });

  it("keeps the form open on a refusal, with the core's text", async () => {
    installFakeCore({ "module:fix_shift": () => refuse("vardiya saatleri geçersiz") });
    expect(await fixShift(5, "2026-01-16T09:00", "2026-01-16T08:00")).toBe(false);
    expect(getState().error).toBe("vardiya saatleri geçersiz");
  });
});

describe("saving a document", () => {
  const form: DocumentForm = {
    kind: "E_ARCHIVE",
    title: "Defne Yıldız",
    tax_no: "12345678901",
    tax_office: "",
    address: "",
    email: "",
    docNo: "",
  };

  it("stores only the buyer details without a number and says so", async () => {
    const core = installFakeCore({ "module:save_document": () => null });
    expect(await saveDocument(7, form)).toBe("details");
    expect(core.names()).toEqual(["module:save_document"]);
    expect(getState().changeNotice).toBe("Belge bilgisi kaydedildi");
  });

  it("issues the number as typed after the details", async () => {
    const core = installFakeCore({
      "module:save_document": () => null,
      "module:issue_document": () => null,
    });
    expect(await saveDocument(7, { ...form, docNo: " GIB2026 " })).toBe("issued");
    expect(core.calls[1]).toEqual(["module:issue_document", { order_id: 7, doc_no: " GIB2026 " }]);
    expect(getState().changeNotice).toBeNull();
  });

  it.each([
    ["save_document", "vergi no 10, TC kimlik no 11 hane olmalı", ["module:save_document"]],
    [
      "issue_document",
      "kesilen belge değiştirilemez",
      ["module:save_document", "module:issue_document"],
    ],
  ])("stops at a refused %s", async (refused, text, sent) => {
    const core = installFakeCore({
      "module:save_document": () => null,
      "module:issue_document": () => null,
      [`module:${refused}`]: () => refuse(text),
    });
    expect(await saveDocument(7, { ...form, docNo: "A-1" })).toBe("refused");
    expect(core.names()).toEqual(sent);
    expect(getState().error).toBe(text);
  });
});
