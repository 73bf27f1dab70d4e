// Whether a figure of a long-running process (its resident memory, its open files) stayed flat
// once it had warmed up. The figure is sampled every few seconds; single samples jump with the
// work in flight (a burst of connections is a burst of descriptors), so each end of the span is
// the median of a few samples: the first ones at or after the warm-up and the last ones.
//
// Flat means the end is at most the start plus `percent` of it plus `slack`, in the figure's own
// unit. A figure that shrinks is flat.

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// samples: [{ at (ms since the start), value }] in the order taken. Answers { start, end, growth,
// percentGrowth, limit, flat, samples } or throws when there are too few samples after the warm-up
// to tell (a run too short for its sampling is a fault of the run, not a pass).
export function flatness(samples, { warmupMs, window = 5, percent = 10, slack }) {
  if (!Number.isFinite(slack) || slack < 0) throw new Error('flatness needs an absolute slack');
  const after = samples.filter((sample) => sample.at >= warmupMs);
  if (after.length < 2 * window) {
    throw new Error(
      `only ${after.length} samples after the warm-up of ${warmupMs} ms; ${2 * window} needed`,
    );
  }
  const start = median(after.slice(0, window).map((sample) => sample.value));
  const end = median(after.slice(-window).map((sample) => sample.value));
  const limit = start + (start * percent) / 100 + slack;
  const growth = end - start;
  return {
    start,
    end,
    growth,
    percentGrowth: start > 0 ? (growth * 100) / start : 0,
    limit,
    flat: end <= limit,
    samples: after.length,
  };
}
