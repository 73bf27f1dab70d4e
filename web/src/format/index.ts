// The shared formats of the staff application: money, times and days, fixed word lists.

export * from "./money";
export * from "./time";
export * from "./words";
export * from "./campaign";
