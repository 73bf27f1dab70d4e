// The program's command line and its headless start, run as a user runs them: the real binary with
// a data folder of its own. --help and --version answer without opening anything, any other
// argument is refused, and the headless start says where to open the application, which seeded
// PIN still opens the administration and how to stop it.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { command, login, programPath } from '../lan_http/harness.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

const USAGE = 'kullanım: zelvorin [--headless | --commands | --help | --version]';
const STOP_HINT = 'Durdurmak için Ctrl-C';
const CHANGE_THEM = "Yönetim → Personel'den değiştir.";
// Bounds on waiting only, so that a program that hangs fails the test instead of blocking it.
const EXIT_LIMIT_MS = 20_000;
const START_LIMIT_MS = 30_000;

const roots = [];
after(() => {
  for (const root of roots) rmSync(root, { recursive: true, force: true });
});

function freshRoot() {
  const root = mkdtempSync(path.join(os.tmpdir(), 'zelvorin-cli-'));
  roots.push(root);
  return root;
}

// The environment of a user who has set nothing of ours and has no screen, with the data folder
// below `root`.
function cleanEnv(root, extra = {}) {
  const env = { ...process.env };
  for (const key of Object.keys(env)) {
    if (key.startsWith('ZELVORIN_')) delete env[key];
  }
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return {
    ...env,
    HOME: path.join(root, 'home'),
    XDG_DATA_HOME: path.join(root, 'data'),
    ...extra,
  };
}

// A port nobody listens on right now, for a start that must not take it.
async function unusedPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Every environment variable the sources read: getenv of a literal name, and every literal that is
// one of our own variable names (read through a constant or a helper).
function variablesReadBySources() {
  const names = new Set();
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.(cpp|hpp)$/.test(entry.name)) {
        const text = readFileSync(full, 'utf8');
        for (const m of text.matchAll(/getenv\("([A-Za-z_][A-Za-z0-9_]*)"\)/g)) names.add(m[1]);
        for (const m of text.matchAll(/"(ZELVORIN_[A-Z0-9_]*[A-Z0-9])"/g)) names.add(m[1]);
      }
    }
  };
  walk(path.join(repo, 'src'));
  return [...names].sort();
}

describe('the command line', async () => {
  const port = await unusedPort();
  const run = (args) => {
    const root = freshRoot();
    const env = cleanEnv(root, { ZELVORIN_LAN_PORT: String(port) });
    const result = spawnSync(programPath, args, {
      env,
      encoding: 'utf8',
      timeout: EXIT_LIMIT_MS,
      killSignal: 'SIGKILL',
    });
    return { ...result, root, dataFolder: path.join(root, 'data', 'com.zelvorin.app') };
  };
  // Nothing was opened: no data folder (the program makes it before it opens the database), and
  // the program ended by itself, so no server was left listening on the port it was given.
  const assertOpenedNothing = (result) => {
    assert.equal(result.signal, null, `the program did not end by itself: ${result.stdout}`);
    assert.equal(existsSync(path.join(result.root, 'data')), false, 'a data folder was made');
  };

  test('--help prints the usage, every option, every variable read and the data folder', () => {
    const variables = variablesReadBySources();
    // The scan finds what it must, so that a scan gone wrong cannot pass by finding nothing.
    for (const known of ['ZELVORIN_LAN', 'ZELVORIN_LAN_PORT', 'ZELVORIN_DIST', 'XDG_DATA_HOME']) {
      assert.ok(variables.includes(known), `${known} not found in the sources`);
    }
    const help = run(['--help']);
    assertOpenedNothing(help);
    assert.equal(help.status, 0, help.stderr);
    assert.equal(help.stderr, '');
    const lines = help.stdout.split('\n');
    assert.equal(lines[0], 'Zelvorin 0.1.0: Offline-first kafe adisyon');
    assert.ok(lines.includes(USAGE), help.stdout);
    for (const option of ['--headless', '--commands', '--help', '--version']) {
      assert.ok(
        lines.some((line) => line.startsWith(`  ${option} `)),
        `${option} not described`,
      );
    }
    for (const name of variables) {
      assert.match(help.stdout, new RegExp(`\\b${name}\\b`), `${name} not in the help`);
    }
    assert.ok(lines.includes(`Veri klasörü: ${help.dataFolder}`), help.stdout);

    // Whatever else is asked for, help is all that happens.
    for (const args of [
      ['--headless', '--help'],
      ['--help', '--headless'],
      ['--commands', '--help'],
    ]) {
      const again = run(args);
      assertOpenedNothing(again);
      assert.equal(again.status, 0, args.join(' '));
      assert.equal(again.stdout, help.stdout.replace(help.dataFolder, again.dataFolder));
    }
  });

  test('--version prints the name and version only', () => {
    for (const args of [['--version'], ['--headless', '--version'], ['--version', '--commands']]) {
      const result = run(args);
      assertOpenedNothing(result);
      assert.equal(result.status, 0, args.join(' '));
      assert.equal(result.stdout, 'Zelvorin 0.1.0\n');
      assert.equal(result.stderr, '');
    }
  });

  test('any other argument is refused by name with the usage line, exit 2', () => {
    const cases = [
      { args: ['--bogus'], refused: '--bogus' },
      { args: ['--headless', '--port', '9000'], refused: '--port' },
      { args: ['-h'], refused: '-h' },
      { args: ['--help=yes'], refused: '--help=yes' },
      { args: ['zelvorin.db'], refused: 'zelvorin.db' },
      { args: ['--version', 'fazla'], refused: 'fazla' },
    ];
    for (const { args, refused } of cases) {
      const result = run(args);
      assertOpenedNothing(result);
      assert.equal(result.status, 2, args.join(' '));
      assert.equal(result.stdout, '', args.join(' '));
      assert.equal(result.stderr, `bilinmeyen seçenek: ${refused}\n${USAGE}\n`, args.join(' '));
    }
  });

  test('--commands still prints the command table and opens nothing', () => {
    const result = run(['--commands']);
    assertOpenedNothing(result);
    assert.equal(result.status, 0, result.stderr);
    assert.ok(Array.isArray(JSON.parse(result.stdout).commands));
  });
});

// Starts `zelvorin --headless` on the data folder below `root` and waits for the stop hint, the
// last line of its start. Answers the lines printed, the LAN's local address (when it runs) and
// stop(), which answers the exit code.
async function startHeadless(root, extra = {}) {
  const child = spawn(programPath, ['--headless'], {
    env: cleanEnv(root, { ZELVORIN_LAN_PORT: '0', ...extra }),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`no start within the bound\n${stdout}\n${stderr}`)),
        START_LIMIT_MS,
      );
      child.stdout.on('data', (chunk) => {
        stdout += chunk;
        if (stdout.includes(`${STOP_HINT}\n`)) {
          clearTimeout(timer);
          resolve();
        }
      });
      exited.then((code) => {
        clearTimeout(timer);
        reject(new Error(`ended with ${code} before starting\n${stdout}\n${stderr}`));
      });
    });
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  }
  const lines = stdout.trimEnd().split('\n');
  const local = lines.find((line) => /^ {2}http:\/\/127\.0\.0\.1:\d+$/.test(line));
  return {
    lines,
    stdout,
    base: local?.trim(),
    async stop() {
      child.kill('SIGTERM');
      return exited;
    },
  };
}

// The lines after the database line: "Tarayıcıda aç:", the addresses, then what follows them.
function afterAddresses(lines) {
  assert.equal(lines[2], 'Tarayıcıda aç:');
  let i = 3;
  while (i < lines.length && /^ {2}http:\/\/\S+:\d+$/.test(lines[i])) i += 1;
  assert.ok(i > 3, 'no address after "Tarayıcıda aç:"');
  return lines.slice(i);
}

describe('the headless start', () => {
  test('says where to open it, that the seeded PINs hold and which one opens the administration, and how to stop it', async () => {
    const root = freshRoot();
    const first = await startHeadless(root);
    assert.equal(first.lines[0], 'Zelvorin 0.1.0');
    assert.equal(
      first.lines[1],
      `veritabanı: ${path.join(root, 'data', 'com.zelvorin.app', 'zelvorin.db')}`,
    );
    assert.deepEqual(afterAddresses(first.lines), [
      `Kurulumla gelen PIN'ler hâlâ geçerli; yönetimi PIN 6071 açar. ${CHANGE_THEM}`,
      STOP_HINT,
    ]);

    // The PIN named opens the administration; once every seeded PIN is changed, the line is gone.
    const server = { base: first.base };
    const admin = await login(server, '6071');
    assert.equal(admin.answer.body.role, 'ADMIN');
    const list = await command(server, 'get_staff_list', {}, { cookie: admin.cookie });
    assert.equal(list.status, 200, list.text);
    // The admin's own PIN last: changing it ends the session it was changed in.
    const members = [...list.body].sort(
      (a, b) => (a.id === admin.answer.body.id) - (b.id === admin.answer.body.id),
    );
    for (const [i, member] of members.entries()) {
      const saved = await command(
        server,
        'upsert_staff',
        { ...member, pin_code: String(1357 + i * 1111) },
        { cookie: admin.cookie },
      );
      assert.equal(saved.status, 200, saved.text);
    }
    assert.equal(await first.stop(), 0);

    const second = await startHeadless(root);
    assert.deepEqual(afterAddresses(second.lines), [STOP_HINT]);
    assert.equal(await second.stop(), 0);
  });

  test("a seeded PIN of the owner's choosing is named by its variable, never shown", async () => {
    const root = freshRoot();
    const started = await startHeadless(root, { ZELVORIN_ADMIN_PIN: '4321' });
    try {
      assert.deepEqual(afterAddresses(started.lines), [
        `Kurulumla gelen PIN'ler hâlâ geçerli; yönetimi ZELVORIN_ADMIN_PIN ile verilen PIN açar. ${CHANGE_THEM}`,
        STOP_HINT,
      ]);
      assert.ok(!started.stdout.includes('4321'), started.stdout);
      const admin = await login({ base: started.base }, '4321');
      assert.equal(admin.answer.body.role, 'ADMIN');
    } finally {
      assert.equal(await started.stop(), 0);
    }
  });

  test('with the LAN off it says so, and still how to stop', async () => {
    const started = await startHeadless(freshRoot(), { ZELVORIN_LAN: '0' });
    assert.equal(await started.stop(), 0);
    assert.deepEqual(started.lines.slice(2), [
      'LAN kapalı',
      `Kurulumla gelen PIN'ler hâlâ geçerli; yönetimi PIN 6071 açar. ${CHANGE_THEM}`,
      STOP_HINT,
    ]);
  });
});
