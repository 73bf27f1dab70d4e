import { describe, expect, it } from "vitest";
import {
  bookingHeadline,
  clockAt,
  draftFor,
  isLate,
  noShowLabel,
  noShowStatus,
  reservationPayload,
  rowDetails,
  seatingCandidates,
  waitedMinutes,
  type ReservationRow,
} from "./bookingLogic";
import { formatMinutes, localDateTimeToUnix } from "../../format";

function row(change: Partial<ReservationRow>): ReservationRow {
  return {
    id: 1,
    kind: "BOOKING",
    name: "Ayşe",
    phone: null,
    party: 2,
    at: 1_800_000_000,
    table_id: null,
    table_name: null,
    note: null,
    status: "WAITING",
    created_at: 1_799_990_000,
    ...change,
  };
}

describe("the header line", () => {
  it.each([
    [[], "Beklenen misafir yok"],
    [[row({ party: 3 }), row({ party: 4, status: "SEATED" })], "3 misafir bekleniyor"],
    [
      [row({ party: 3 }), row({ party: 2, kind: "WAITLIST" }), row({ party: 5 })],
      "8 misafir bekleniyor",
    ],
    [[row({ status: "NO_SHOW" })], "Beklenen misafir yok"],
  ])("for %# reads %s", (rows, text) => {
    expect(bookingHeadline(rows)).toBe(text);
  });
});

describe("a row", () => {
  const at = 1_800_000_000;
  it.each([
    [15 * 60, "WAITING", false],
    [16 * 60, "WAITING", true],
    [16 * 60, "SEATED", false],
    [-60, "WAITING", false],
  ])("%i s after its time in %s is late: %s", (after, status, late) => {
    expect(isLate({ at, status }, (at + after) * 1000)).toBe(late);
  });

  it("shows how long a waitlist guest has waited", () => {
    expect(formatMinutes(waitedMinutes({ at }, (at + 65 * 60) * 1000))).toBe("1 sa 5 dk");
  });

  it.each([
    [
      { table_name: "Masa 4", phone: "5321112233", note: "cam kenarı" },
      "Masa 4 · 05321112233 · cam kenarı",
    ],
    [{ table_name: null, phone: "5321112233", note: "" }, "05321112233"],
    [{ table_name: null, phone: null, note: null }, ""],
  ])("details of %j read %s", (fields, text) => {
    expect(rowDetails(fields)).toBe(text);
  });

  it.each([
    ["BOOKING", "Gelmedi", "NO_SHOW"],
    ["WAITLIST", "Vazgeçti", "CANCELLED"],
  ] as const)("a %s row is given up with %s as %s", (kind, label, status) => {
    expect(noShowLabel(kind)).toBe(label);
    expect(noShowStatus(kind)).toBe(status);
  });
});

describe("the tables offered for seating", () => {
  const table = (id: number, capacity: number, status = "EMPTY") => ({
    id,
    name: `Masa ${id}`,
    capacity,
    status,
    zoneName: "Salon",
  });

  it("puts a smaller table after every big enough one, the reserved table first", () => {
    const tables = [table(1, 4), table(2, 6), table(3, 5), table(4, 2), table(5, 8, "OCCUPIED")];
    expect(seatingCandidates(tables, 5, null).map((t) => t.id)).toEqual([3, 2, 4, 1]);
    expect(seatingCandidates(tables, 5, 1).map((t) => t.id)).toEqual([1, 3, 2, 4]);
  });

  it("offers only empty tables, even the reserved one", () => {
    const tables = [table(1, 4, "OCCUPIED"), table(2, 4)];
    expect(seatingCandidates(tables, 2, 1).map((t) => t.id)).toEqual([2]);
  });
});

describe("the reservation form", () => {
  it("starts a new booking at 19:00 on the shown day with two guests", () => {
    expect(draftFor("BOOKING", null, "2027-01-05")).toMatchObject({
      id: null,
      day: "2027-01-05",
      time: "19:00",
      party: "2",
      phone: "",
    });
  });

  it("edits a booking at its own time on the shown day, its phone with a 0", () => {
    const at = localDateTimeToUnix("2027-01-04", "20:30");
    const draft = draftFor(
      "BOOKING",
      row({ id: 9, at, phone: "5321112233", party: 4 }),
      "2027-01-05",
    );
    expect(draft).toMatchObject({ id: 9, day: "2027-01-05", time: "20:30", phone: "05321112233" });
    expect(clockAt(at)).toBe("20:30");
  });

  it.each([
    ["", "19:00"],
    ["2027-01-05", ""],
    ["2027-13-45", "19:00"],
  ])("a booking on %j at %j is not sent", (day, time) => {
    expect(reservationPayload({ ...draftFor("BOOKING", null, day), time })).toBeNull();
  });

  it("sends a booking's time and a waitlist entry without one", () => {
    const booking = { ...draftFor("BOOKING", null, "2027-01-05"), name: "Ayşe", tableId: 3 };
    expect(reservationPayload(booking)).toEqual({
      id: null,
      kind: "BOOKING",
      name: "Ayşe",
      phone: "",
      party: 2,
      note: "",
      at: localDateTimeToUnix("2027-01-05", "19:00"),
      table_id: 3,
    });
    const waiting = { ...draftFor("WAITLIST", null, "2027-01-05"), name: "Can", time: "" };
    expect(reservationPayload(waiting)).toMatchObject({ kind: "WAITLIST", at: null });
  });

  it.each([
    ["4", 4],
    ["abc", 0],
    ["", 0],
  ])("party %j is sent as %i", (party, sent) => {
    expect(reservationPayload({ ...draftFor("WAITLIST", null, "2027-01-05"), party })?.party).toBe(
      sent,
    );
  });
});
