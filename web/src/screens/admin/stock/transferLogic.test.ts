import { describe, expect, it } from "vitest";
import {
  historyLines,
  type IncomingTransfer,
  recipients,
  transferToSend,
  unmatchedNames,
} from "./transferLogic";

describe("sending a transfer", () => {
  it.each([
    [
      "an item without a quantity, before the missing recipient",
      [{ key: "INGREDIENT:1", qty: "" }],
      "",
      "Miktar gir",
    ],
    ["a zero quantity", [{ key: "PRODUCT:2", qty: "0" }], "Moda", "Miktar gir"],
    ["no recipient", [{ key: "PRODUCT:2", qty: "3" }], "", "Alıcı şubeyi seç"],
    ["only lines without an item", [{ key: "", qty: "4" }], "Moda", "Kalem seç"],
  ])("refuses %s", (_, lines, recipient, text) => {
    expect(transferToSend(lines, recipient, "")).toBe(text);
  });

  it("skips lines without an item and sends the rest", () => {
    expect(
      transferToSend(
        [
          { key: "INGREDIENT:1", qty: "250" },
          { key: "", qty: "" },
        ],
        "Moda",
        "acil",
      ),
    ).toEqual({
      to_branch: "Moda",
      note: "acil",
      lines: [{ item_kind: "INGREDIENT", item_id: 1, qty: 250 }],
    });
  });
});

describe("reading transfers", () => {
  it("never offers this branch as a recipient", () => {
    expect(recipients({ ready: true, me: "Kadıköy", branches: ["Kadıköy", "Moda"] })).toEqual([
      "Moda",
    ]);
  });

  it("names the lines this branch has no item for", () => {
    const transfer: IncomingTransfer = {
      id: "a",
      from: "Moda",
      created_at: 0,
      lines: [
        { item_id: 3, name: "Süt", unit: "ml", qty: 1000 },
        { item_id: null, name: "Safran", unit: "g", qty: 2 },
      ],
    };
    expect(unmatchedNames(transfer)).toEqual(["Safran"]);
  });

  it.each([
    [
      '[{"qty":2,"unit":"g","name":"Safran"},{"qty":5,"unit":"adet","name":"Su"}]',
      "2 g Safran, 5 adet Su",
    ],
    ["not json", ""],
    ['{"qty":1}', ""],
  ])("history lines %s read %s", (text, shown) => {
    expect(historyLines(text)).toBe(shown);
  });
});
