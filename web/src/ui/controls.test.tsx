import { describe, expect, it, vi } from "vitest";
import { isValidElement, type ReactElement, type ReactNode } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { Chip, Chips, DatePresets, RangeChips, RangeFields } from "./controls";
import { DATE_PRESETS, rangeDaysBack, type DateRange } from "./dateRange";
import { IconButton } from "./Icon";

type InputProps = { value: string; onChange: (event: { target: { value: string } }) => void };

// The date inputs of an element tree, in order, without rendering it.
function inputsOf(node: ReactNode): InputProps[] {
  if (Array.isArray(node)) return node.flatMap(inputsOf);
  if (!isValidElement(node)) return [];
  const element = node as ReactElement<{ children?: ReactNode } & InputProps>;
  if (element.type === "input") return [element.props];
  return inputsOf(element.props.children);
}

const RANGE: DateRange = { start: "2026-03-01", end: "2026-03-31" };

describe("the start and end fields of a date range", () => {
  it.each([
    // field, typed, may be emptied, the range handed on (null: nothing)
    [0, "2026-02-10", false, { start: "2026-02-10", end: "2026-03-31" }],
    [1, "2026-04-02", false, { start: "2026-03-01", end: "2026-04-02" }],
    [0, "", false, null],
    [1, "", false, null],
    [0, "", true, { start: "", end: "2026-03-31" }],
    [1, "", true, { start: "2026-03-01", end: "" }],
    [1, "2026-03-15", true, { start: "2026-03-01", end: "2026-03-15" }],
  ] as const)("field %i typed %j (emptying allowed: %s)", (field, typed, allowEmpty, expected) => {
    const onChange = vi.fn();
    const inputs = inputsOf(RangeFields({ range: RANGE, onChange, allowEmpty }));
    expect(inputs.map((input) => input.value)).toEqual([RANGE.start, RANGE.end]);
    inputs[field].onChange({ target: { value: typed } });
    if (expected === null) expect(onChange).not.toHaveBeenCalled();
    else expect(onChange).toHaveBeenCalledWith(expected);
  });

  it("labels the fields Başlangıç and Bitiş", () => {
    const html = renderToStaticMarkup(<RangeFields range={RANGE} onChange={() => undefined} />);
    expect(html.indexOf(">Başlangıç<")).toBeGreaterThan(-1);
    expect(html.indexOf(">Bitiş<")).toBeGreaterThan(html.indexOf(">Başlangıç<"));
    expect(html).toContain('value="2026-03-01"');
    expect(html).toContain('value="2026-03-31"');
  });
});

describe("the preset chips of a date range", () => {
  const presets = [{ label: "Bir" }, { label: "İki" }, { label: "Üç" }];

  it.each([0, 1, 2])("only preset %i shows pressed", (index) => {
    const html = renderToStaticMarkup(
      <RangeChips
        presets={presets}
        pressed={(preset) => preset === presets[index]}
        choose={() => undefined}
      />,
    );
    const pressed = [...html.matchAll(/aria-pressed="true">([^<]+)</g)].map((match) => match[1]);
    expect(pressed).toEqual([presets[index].label]);
    expect(html.match(/class="chip on"/g)).toHaveLength(1);
  });

  it.each(DATE_PRESETS.map((preset) => [preset.label, preset.daysBack] as const))(
    "the day presets press %s for its own range only",
    (label, daysBack) => {
      const html = renderToStaticMarkup(
        <DatePresets range={rangeDaysBack(daysBack)} onChange={() => undefined} />,
      );
      const pressed = [...html.matchAll(/aria-pressed="true">([^<]+)</g)].map((match) => match[1]);
      expect(pressed).toEqual([label]);
      expect(html).toContain('class="date-presets"');
    },
  );
});

describe("a chip", () => {
  it.each([
    [true, {}, 'class="chip on" aria-pressed="true"'],
    [false, {}, 'class="chip" aria-pressed="false"'],
    [false, { lang: "ar" }, 'lang="ar" class="chip" aria-pressed="false"'],
    [true, { disabled: true }, 'class="chip on" aria-pressed="true" disabled=""'],
  ] as const)("pressed %s with %j shows %s", (on, extra, attributes) => {
    const html = renderToStaticMarkup(
      <Chip on={on} onClick={() => undefined} {...extra}>
        Çay
      </Chip>,
    );
    expect(html).toBe(`<button type="button" ${attributes}>Çay</button>`);
  });

  it("a set of chips presses the one chosen and hands back the value pressed", () => {
    const onChange = vi.fn();
    const options = [
      [null, "Hepsi"],
      ["VOID", "İptal"],
    ] as const;
    const html = renderToStaticMarkup(
      <Chips label="Tür" options={options} value="VOID" onChange={onChange} />,
    );
    expect(html.startsWith('<div class="chips" role="group" aria-label="Tür">')).toBe(true);
    expect([...html.matchAll(/aria-pressed="true">([^<]+)</g)].map((m) => m[1])).toEqual(["İptal"]);
    const element = Chips({ label: "Tür", options, value: "VOID", onChange });
    const chips = (element.props as { children: { props: { onClick: () => void } }[] }).children;
    chips[0].props.onClick();
    expect(onChange).toHaveBeenCalledWith(null);
  });
});

describe("an icon button", () => {
  it.each([
    [{}, 'class="btn icon-btn" aria-label="Salona dön" title="Salona dön"', ""],
    [
      { className: "btn floor-narrow-only" },
      'class="btn floor-narrow-only" aria-label="Salona dön" title="Salona dön"',
      "",
    ],
    [
      { disabled: true },
      'class="btn icon-btn" aria-label="Salona dön" title="Salona dön" disabled=""',
      "",
    ],
    [
      { children: <span>Masa ara</span> },
      'class="btn icon-btn" aria-label="Salona dön" title="Salona dön"',
      "<span>Masa ara</span>",
    ],
  ])("with %j is named by its label", (extra, attributes, after) => {
    const html = renderToStaticMarkup(
      <IconButton icon="back" label="Salona dön" onClick={() => undefined} {...extra} />,
    );
    expect(html.startsWith(`<button type="button" ${attributes}><svg`)).toBe(true);
    expect(html.endsWith(`</svg>${after}</button>`)).toBe(true);
  });
});
