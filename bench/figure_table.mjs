// The logic of `make bench`'s table, apart from running anything: reading the `@figure {...}`
// lines the benchmarks print, judging each figure against its goal, comparing a run with a saved
// earlier one, and laying the table out.
//
// A figure line is `@figure ` followed by one compact JSON object on the same line:
//   {"name":"...","value":<number>,"unit":"ms|us|x|req/s|KB|%","goal":"<op> <number>"}
// where `goal` is optional (information only) and <op> is one of <, <=, >=, >.

export const FIGURE_PREFIX = '@figure ';
export const UNITS = ['ms', 'us', 'x', 'req/s', 'KB', '%'];
const GOAL_FORM = /^(<=|>=|<|>) (-?\d+(?:\.\d+)?(?:e-?\d+)?)$/;

// How much worse than the saved run a figure may get before it is marked: 10 % of its earlier
// value, or 10 points for a figure that is itself a percentage.
export const SLOWER_LIMIT = 10;

/** The goal's comparison and number, or null when the text is not a goal of the line form. */
export function parseGoal(goal) {
  if (typeof goal !== 'string') return null;
  const match = GOAL_FORM.exec(goal);
  if (!match) return null;
  return { op: match[1], target: Number(match[2]) };
}

/**
 * Reads one line of a benchmark's output. Returns null for a line that is not a figure line,
 * { figure } for a figure, and { error } for a line that starts like one but is not well formed
 * (so that a benchmark printing a broken line is reported rather than silently dropped). A value
 * of null is kept: C++'s JSON writer prints a NaN so, and the table shows it as missing.
 */
export function parseFigureLine(line) {
  const text = line.replace(/\r$/, '');
  const at = text.indexOf(FIGURE_PREFIX);
  if (at < 0 || text.slice(0, at).trim() !== '') return null;
  const body = text.slice(at + FIGURE_PREFIX.length);
  let data;
  try {
    data = JSON.parse(body);
  } catch {
    return { error: `not JSON: ${body}` };
  }
  if (data === null || typeof data !== 'object' || Array.isArray(data))
    return { error: `not an object: ${body}` };
  const { name, value, unit, goal } = data;
  if (typeof name !== 'string' || name.trim() === '') return { error: `no name: ${body}` };
  if (value !== null && (typeof value !== 'number' || !Number.isFinite(value)))
    return { error: `${name}: value is not a number` };
  if (!UNITS.includes(unit)) return { error: `${name}: unknown unit ${JSON.stringify(unit)}` };
  if (goal !== undefined && parseGoal(goal) === null)
    return { error: `${name}: goal ${JSON.stringify(goal)} is not "<op> <number>"` };
  const figure = { name, value, unit };
  if (goal !== undefined) figure.goal = goal;
  return { figure };
}

/**
 * Every figure of a run's output, in the order printed. `source` names the benchmark run the
 * text came from. A name seen twice keeps its first figure; the second is reported as a problem,
 * since names must be unique across the benchmarks.
 */
export function collectFigures(outputs) {
  const figures = [];
  const problems = [];
  const seen = new Map();
  for (const { source, text } of outputs) {
    for (const line of text.split('\n')) {
      const parsed = parseFigureLine(line);
      if (parsed === null) continue;
      if (parsed.error) {
        problems.push(`${source}: ${parsed.error}`);
        continue;
      }
      const { figure } = parsed;
      if (seen.has(figure.name)) {
        problems.push(
          `${source}: figure "${figure.name}" already printed by ${seen.get(figure.name)}`,
        );
        continue;
      }
      seen.set(figure.name, source);
      figures.push({ ...figure, source });
    }
  }
  return { figures, problems };
}

/** 'met', 'not met' or 'info' (no goal). A figure without a value never meets its goal. */
export function judge(figure) {
  const goal = parseGoal(figure.goal);
  if (goal === null) return 'info';
  const { value } = figure;
  if (typeof value !== 'number' || !Number.isFinite(value)) return 'not met';
  const met = {
    '<': value < goal.target,
    '<=': value <= goal.target,
    '>': value > goal.target,
    '>=': value >= goal.target,
  }[goal.op];
  return met ? 'met' : 'not met';
}

/**
 * Whether a larger value is the better one: a goal of > or >= says so, a goal of < or <= says
 * the opposite; without a goal, requests per second are better higher and every time, ratio,
 * size and percentage lower.
 */
export function higherIsBetter(figure) {
  const goal = parseGoal(figure.goal);
  if (goal !== null) return goal.op === '>' || goal.op === '>=';
  return figure.unit === 'req/s';
}

/**
 * How a figure moved since the saved run: { previous, change, changeUnit, worse }. The change is
 * signed so that a positive one is always worse: in % of the earlier value, or in points for a
 * percentage figure. Null when the saved run lacks the figure, has it in another unit, or one of
 * the two values is missing; change null when the earlier value is 0 (no relative change).
 */
export function compareFigure(figure, previous) {
  if (!previous || previous.unit !== figure.unit) return null;
  if (typeof figure.value !== 'number' || typeof previous.value !== 'number') return null;
  const sign = higherIsBetter(figure) ? -1 : 1;
  let change;
  let changeUnit;
  if (figure.unit === '%') {
    change = sign * (figure.value - previous.value);
    changeUnit = 'points';
  } else if (previous.value === 0) {
    change = null;
    changeUnit = '%';
  } else {
    change = (sign * (figure.value - previous.value) * 100) / Math.abs(previous.value);
    changeUnit = '%';
  }
  return {
    previous: previous.value,
    change,
    changeUnit,
    worse: change !== null && change > SLOWER_LIMIT,
  };
}

/**
 * Compares a run's figures with a saved run (the `figures` list of a saved file). Returns each
 * figure's comparison (by name) and the saved figures this run did not print.
 */
export function compareWithBaseline(figures, baseline) {
  const saved = new Map((baseline?.figures ?? []).map((figure) => [figure.name, figure]));
  const comparisons = new Map();
  for (const figure of figures)
    comparisons.set(figure.name, compareFigure(figure, saved.get(figure.name)));
  const printed = new Set(figures.map((figure) => figure.name));
  const missing = [...saved.keys()].filter((name) => !printed.has(name));
  return { comparisons, missing };
}

/** A value as the table shows it: about four significant digits, no exponent. */
export function formatValue(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '-';
  const size = Math.abs(value);
  if (size >= 1000) return value.toFixed(0);
  if (size >= 100) return value.toFixed(1);
  if (size >= 1) return value.toFixed(2);
  if (size === 0) return '0';
  return value.toFixed(4);
}

function formatChange(comparison) {
  if (!comparison) return '';
  const base = formatValue(comparison.previous);
  if (comparison.change === null) return `${base}`;
  const unit = comparison.changeUnit === '%' ? ' %' : ' pt';
  const signed = `${comparison.change >= 0 ? '+' : ''}${comparison.change.toFixed(1)}${unit}`;
  return `${base} (${signed}${comparison.worse ? ' WORSE' : ''})`;
}

/**
 * The table as lines of text: figure, value, unit, goal, verdict, and with a baseline the saved
 * value and the change (positive is worse), then a summary line.
 */
export function formatTable(
  figures,
  { comparisons = null, missing = [], baselineName = null } = {},
) {
  const header = ['figure', 'value', 'unit', 'goal', 'verdict'];
  if (comparisons) header.push('baseline (change, + is worse)');
  const rows = figures.map((figure) => {
    const verdict = judge(figure);
    const row = [
      figure.name,
      formatValue(figure.value),
      figure.unit,
      figure.goal ?? '',
      verdict === 'info' ? '(info)' : verdict,
    ];
    if (comparisons) row.push(formatChange(comparisons.get(figure.name)));
    return row;
  });
  const widths = header.map((title, column) =>
    Math.max(title.length, ...rows.map((row) => row[column].length)),
  );
  const numeric = new Set([1]);
  const layout = (row) =>
    row
      .map((cell, column) =>
        numeric.has(column) ? cell.padStart(widths[column]) : cell.padEnd(widths[column]),
      )
      .join('  ')
      .trimEnd();
  const lines = [layout(header), widths.map((width) => '-'.repeat(width)).join('  ')];
  for (const row of rows) lines.push(layout(row));
  const count = (verdict) => figures.filter((figure) => judge(figure) === verdict).length;
  let summary =
    `${figures.length} figures: ${count('met')} met, ${count('not met')} not met, ` +
    `${count('info')} for information`;
  if (comparisons) {
    const worse = [...comparisons.values()].filter((comparison) => comparison?.worse).length;
    summary += `; ${worse} more than ${SLOWER_LIMIT} % worse than ${baselineName ?? 'the baseline'}`;
  }
  lines.push('', summary);
  for (const name of missing) lines.push(`in the baseline but not in this run: ${name}`);
  return lines;
}
