import { describe, expect, it, vi } from "vitest";
import { bindDraft } from "./draft";

interface Form {
  name: string;
  kind: "A" | "B";
  active: boolean;
  count: number;
}

const DRAFT: Form = { name: "Ada", kind: "B", active: false, count: 3 };

describe("a form's draft bound to its controls", () => {
  it.each([
    ["name", "Ada", "Can"],
    ["kind", "B", "A"],
    ["count", 3, 4],
  ] as const)("the %s field shows its value and sets only itself", (key, shown, typed) => {
    const set = vi.fn();
    const bound = bindDraft(DRAFT, set).value(key);
    expect(bound.value).toBe(shown);
    (bound.onChange as (value: unknown) => void)(typed);
    expect(set).toHaveBeenCalledTimes(1);
    expect(set).toHaveBeenCalledWith({ [key]: typed });
  });

  it.each([
    [false, true],
    [true, false],
  ])("a switch showing %s hands back %s", (active, next) => {
    const set = vi.fn();
    const bound = bindDraft({ ...DRAFT, active }, set).checked("active");
    expect(bound.checked).toBe(active);
    bound.onChange(next);
    expect(set).toHaveBeenCalledWith({ active: next });
  });

  it("reads the draft it was bound to, not a later one", () => {
    const set = vi.fn();
    const first = bindDraft(DRAFT, set);
    const second = bindDraft({ ...DRAFT, name: "Cem" }, set);
    expect(first.value("name").value).toBe("Ada");
    expect(second.value("name").value).toBe("Cem");
  });
});
