// One place that knows what the browser tests have started or created, so that every way out of
// a run (a finished run, a failed assertion, Ctrl-C, the watchdog) stops the program and the
// browser and removes the temporary folders. Steps run newest first, each with its own time limit,
// and a step that fails never keeps the others from running.

import { rmSync } from 'node:fs';

const steps = [];
const syncSteps = [];
let running = null;

/** Registers an asynchronous clean-up step; returns a function that runs it early and forgets it. */
export function onCleanup(label, step, { timeoutMs = 10_000 } = {}) {
  const entry = { label, step, timeoutMs, done: false };
  steps.push(entry);
  return async () => {
    await runStep(entry);
    // A second early call finds it gone and must not remove another step.
    const at = steps.indexOf(entry);
    if (at >= 0) steps.splice(at, 1);
  };
}

/**
 * Registers a step that can also run while the process is already ending (the 'exit' event allows
 * no waiting): killing a child by its id, removing a folder.
 */
export function onExitSync(step) {
  syncSteps.push(step);
  return () => {
    const at = syncSteps.indexOf(step);
    if (at >= 0) syncSteps.splice(at, 1);
  };
}

/** Removes a temporary folder at the end of the run, whatever happens. */
export function removeAtExit(folder) {
  const remove = () => rmSync(folder, { recursive: true, force: true });
  const forget = onExitSync(remove);
  return () => {
    forget();
    remove();
  };
}

async function runStep(entry) {
  if (entry.done) return;
  entry.done = true;
  let timer;
  try {
    await Promise.race([
      Promise.resolve().then(entry.step),
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${entry.timeoutMs} ms geçti`)), entry.timeoutMs);
      }),
    ]);
  } catch (error) {
    process.stderr.write(`clean-up "${entry.label}" failed: ${error?.message ?? error}\n`);
  } finally {
    clearTimeout(timer);
  }
}

/** Runs every registered step once, newest first. Safe to call more than once. */
export function cleanupAll() {
  running ??= (async () => {
    while (steps.length > 0) await runStep(steps.pop());
    while (syncSteps.length > 0) runSync(syncSteps.pop());
  })();
  return running;
}

function runSync(step) {
  try {
    step();
  } catch (error) {
    process.stderr.write(`clean-up failed: ${error?.message ?? error}\n`);
  }
}

let installed = false;

/**
 * Makes signals, uncaught failures and the watchdog end the run through the clean-up steps. The
 * watchdog bounds the whole run: whatever hangs, the process ends with code 124 after `limitMs`.
 */
export function installExitHandlers(limitMs) {
  if (installed) return;
  installed = true;
  const finish = (code, why) => {
    if (why) process.stderr.write(`${why}\n`);
    // A second limit in case a clean-up step itself hangs past its own time limit.
    setTimeout(() => process.exit(code), 20_000).unref();
    cleanupAll().finally(() => process.exit(code));
  };
  process.on('SIGINT', () => finish(130, 'interrupted'));
  process.on('SIGTERM', () => finish(143, 'terminated'));
  process.on('uncaughtException', (error) => finish(2, `uncaught: ${error?.stack ?? error}`));
  process.on('unhandledRejection', (error) => finish(2, `unhandled: ${error?.stack ?? error}`));
  process.on('exit', () => {
    while (syncSteps.length > 0) runSync(syncSteps.pop());
  });
  setTimeout(
    () => finish(124, `the run took longer than ${limitMs / 1000} s; stopped`),
    limitMs,
  ).unref();
}
