// The small deterministic generator of the soak runs (xorshift32), so that a failing run can be
// repeated with its seed. A seed of 0 (or one that is 0 as a 32-bit number) starts from 1, since
// the generator would stay at 0.

/** One run's generator: `random()` in [0, 1), `randomInt(low, high)` both ends in, `pick(list)`. */
export function seededRandom(seed) {
  let state = seed >>> 0 || 1;
  const random = () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 4294967296;
  };
  const randomInt = (low, high) => low + Math.floor(random() * (high - low + 1));
  const pick = (list) => list[Math.floor(random() * list.length)];
  return { random, randomInt, pick };
}
