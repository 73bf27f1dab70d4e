// One measured figure on standard output, in the line form `make bench` gathers into its table:
//   @figure {"name":"...","value":1.5,"unit":"x","goal":"<= 2"}
// `goal` is left out for a figure shown for information only.
export function printFigure(name, value, unit, goal) {
  const line = { name, value, unit };
  if (goal) line.goal = goal;
  console.log(`@figure ${JSON.stringify(line)}`);
}
