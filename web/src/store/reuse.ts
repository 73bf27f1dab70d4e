// Polls bring the same answers again and again. Handing React a new object for an unchanged
// answer re-renders every screen that reads it, so answers are folded into what the store
// already holds: every part equal to the held one keeps the held object, and an answer equal as
// a whole comes back as the held value itself, which the store then leaves alone.

type Plain = Record<string, unknown>;

function isPlainObject(value: unknown): value is Plain {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

// Rows of a list are matched by their `id` when every row of both lists has a distinct one, so
// that a row added in the middle of a list does not make every row after it look new.
function idsOf(list: readonly unknown[]): Map<unknown, Plain> | null {
  const byId = new Map<unknown, Plain>();
  for (const row of list) {
    if (!isPlainObject(row) || !("id" in row) || row.id === null || byId.has(row.id)) return null;
    byId.set(row.id, row);
  }
  return byId;
}

function reuseList(held: readonly unknown[], fresh: readonly unknown[]): readonly unknown[] {
  const heldById = idsOf(held);
  const matchById = heldById !== null && idsOf(fresh) !== null;
  let same = held.length === fresh.length;
  const merged = fresh.map((row, index) => {
    const counterpart = matchById ? heldById.get((row as Plain).id) : held[index];
    const kept = counterpart === undefined ? row : reuseEqual(counterpart, row);
    if (kept !== held[index]) same = false;
    return kept;
  });
  return same ? held : merged;
}

function reuseObject(held: Plain, fresh: Plain): Plain {
  const freshKeys = Object.keys(fresh);
  let same = freshKeys.length === Object.keys(held).length;
  const merged: Plain = {};
  for (const key of freshKeys) {
    const kept = key in held ? reuseEqual(held[key], fresh[key]) : fresh[key];
    if (kept !== held[key] || !(key in held)) same = false;
    merged[key] = kept;
  }
  return same ? held : merged;
}

// The fresh value with every part that equals the held one replaced by the held part; the held
// value itself when the two are equal throughout. Meant for data as JSON carries it: plain
// objects, arrays, texts, numbers, booleans and null.
export function reuseEqual<T>(held: T, fresh: T): T {
  if (Object.is(held, fresh)) return held;
  if (Array.isArray(held) && Array.isArray(fresh)) return reuseList(held, fresh) as T;
  if (isPlainObject(held) && isPlainObject(fresh)) return reuseObject(held, fresh) as T;
  return fresh;
}
