// A read-only look into the program's database file from outside the program: one long-lived
// sqlite3 shell on the file, asked for the row count of every table and for the file's data
// version after each call. The data version of a connection changes whenever another connection
// commits to the file, so it shows a write even where the row counts stay the same (an UPDATE).
// Reads in WAL mode never wait for the program's writers and never make them wait.

import { spawn, spawnSync } from 'node:child_process';

// The end of one answer: a line no table name or count can be.
const END_MARK = '--end-of-answer--';
// How long one look may take before the reader gives up (a bound on waiting, not a measure).
const LOOK_LIMIT_MS = 20_000;

export function sqliteAvailable() {
  return spawnSync('sqlite3', ['-version'], { stdio: 'ignore' }).status === 0;
}

export class FileReader {
  constructor(file) {
    this.file = file;
    // The program checkpoints the log beside its writers, and a read that meets the moment the
    // log starts over is told "database is locked": the shell waits for it as the program's own
    // connections do instead of failing the look.
    const args = ['-readonly', '-batch', '-noheader', '-list', '-cmd', '.timeout 2000', file];
    this.shell = spawn('sqlite3', args, {
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.buffer = '';
    this.errors = '';
    this.waiting = null;
    this.shell.stdout.setEncoding('utf8');
    this.shell.stdout.on('data', (chunk) => {
      this.buffer += chunk;
      this.deliver();
    });
    this.shell.stderr.on('data', (chunk) => {
      this.errors += chunk;
    });
    this.shell.on('exit', () => {
      if (this.waiting) this.waiting.reject(new Error(`sqlite3 ended: ${this.errors}`));
      this.waiting = null;
    });
    this.queue = Promise.resolve();
    this.tables = null;
  }

  deliver() {
    const at = this.buffer.indexOf(`${END_MARK}\n`);
    if (at < 0 || !this.waiting) return;
    const answer = this.buffer.slice(0, at);
    this.buffer = this.buffer.slice(at + END_MARK.length + 1);
    const { resolve, timer } = this.waiting;
    this.waiting = null;
    clearTimeout(timer);
    if (this.errors) {
      const errors = this.errors;
      this.errors = '';
      this.pendingError = new Error(`sqlite3: ${errors}`);
    }
    resolve(answer);
  }

  // The lines of the answer to the SQL (one statement or several).
  ask(sql) {
    const run = () =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          this.waiting = null;
          reject(
            new Error(`sqlite3 gave no answer within ${LOOK_LIMIT_MS} ms: ${sql.slice(0, 200)}`),
          );
        }, LOOK_LIMIT_MS);
        this.waiting = { resolve, reject, timer };
        this.shell.stdin.write(`${sql}\nSELECT '${END_MARK}';\n`);
      }).then((answer) => {
        if (this.pendingError) {
          const error = this.pendingError;
          this.pendingError = null;
          throw error;
        }
        return answer.split('\n').filter((line) => line !== '');
      });
    this.queue = this.queue.then(run, run);
    return this.queue;
  }

  // {table: rows, ...} for every table of the file, and the connection's data version. The list
  // of tables is read anew each time, so a table made by a call is noticed too.
  async look() {
    const names = await this.ask(
      "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;",
    );
    const counts = names
      .map((name) => `SELECT '${name}', COUNT(*) FROM "${name}"`)
      .join(' UNION ALL ');
    const lines = await this.ask(`${counts};\nPRAGMA data_version;`);
    const rows = {};
    for (const line of lines.slice(0, -1)) {
      const split = line.lastIndexOf('|');
      rows[line.slice(0, split)] = Number(line.slice(split + 1));
    }
    return { rows, version: Number(lines[lines.length - 1]) };
  }

  close() {
    this.shell.stdin.end();
    if (this.shell.exitCode === null) this.shell.kill('SIGTERM');
  }
}

// The tables whose counts differ between two looks, as "name: before -> after".
export function countChanges(before, after) {
  const names = new Set([...Object.keys(before), ...Object.keys(after)]);
  const changes = [];
  for (const name of [...names].sort()) {
    if (before[name] !== after[name])
      changes.push(`${name}: ${before[name] ?? 'none'} -> ${after[name] ?? 'none'}`);
  }
  return changes;
}
