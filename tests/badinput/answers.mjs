// What the bad-input runs share: sending one request over a keep-alive agent per loopback source
// address with a bound on the wait, finding the started program's process and telling whether it
// still serves, and judging an error text against the program's own texts.

import http from 'node:http';
import { existsSync, readFileSync, readdirSync, readlinkSync } from 'node:fs';

// How long one answer may take before a run calls it a hang. The database's busy time-out is
// 5 s; a call may wait for it once and still answer well within this bound.
export const ANSWER_LIMIT_MS = 15_000;

export const HEALTH_BODY = '{"ok":true,"service":"zelvorin"}';

// Texts that come from a library or the runtime rather than from the program.
const FOREIGN_TEXT =
  /json\.exception|std::|basic_string|out_of_range|invalid_argument|bad_alloc|bad_variant|what\(\)|terminate|stoll|stoi|nlohmann|Assertion|Segmentation/i;
export const LOCK_TEXT =
  /database is locked|database table is locked|SQLITE_BUSY|veritabanı kilidi bozuk/i;
// An SQLite failure shown to the caller: for bad input the operation should have refused the value
// with its own text before any statement failed. The typed layer's own refusals (a single-row read
// that found no row) carry the same prefix and are the program's texts.
const SQLITE_PREFIX = 'veritabanı hatası: ';

// The problems of one error text, as texts; none when it is one of the program's own.
export function judgeErrorText(message, programTexts) {
  const problems = [];
  if (message.trim() === '') problems.push('an empty error text');
  if (LOCK_TEXT.test(message)) problems.push(`lock failure "${message}"`);
  const sqliteFailure =
    message.startsWith(SQLITE_PREFIX) &&
    !programTexts.includes(message.slice(SQLITE_PREFIX.length));
  if (sqliteFailure && !LOCK_TEXT.test(message))
    problems.push(`SQLite failure reached the caller: "${message.slice(0, 200)}"`);
  else if (FOREIGN_TEXT.test(message))
    problems.push(`error text from a library: "${message.slice(0, 200)}"`);
  else if (!programTexts.some((known) => message.includes(known))) {
    problems.push(`error text that is none of the program's: "${message.slice(0, 200)}"`);
  }
  return problems;
}

// One keep-alive agent per loopback source address.
const agents = new Map();
/**
 * The text of a JSON error answer, {"error": text} and nothing else; when the answer is not one,
 * what is wrong with it is added to `problems` and the answer is null.
 */
export function errorAnswerText(status, type, text, problems) {
  if (type !== 'application/json') {
    problems.push(`${status} with content type "${type}"`);
    return null;
  }
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    problems.push(`${status} whose body is not JSON`);
    return null;
  }
  const keys =
    parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? Object.keys(parsed) : [];
  if (keys.length !== 1 || keys[0] !== 'error' || typeof parsed.error !== 'string') {
    problems.push(`${status} body is not {"error": text}`);
    return null;
  }
  return parsed.error;
}

export function agentFor(localAddress) {
  if (!agents.has(localAddress))
    agents.set(localAddress, new http.Agent({ keepAlive: true, localAddress, maxSockets: 4 }));
  return agents.get(localAddress);
}
export function destroyAgents() {
  for (const agent of agents.values()) agent.destroy();
  agents.clear();
}

export class Hang extends Error {}

// One request; answers {status, headers, body (Buffer)}. `headers` are sent as given, after the
// content type, the cookie and the length.
export function send(
  port,
  {
    method = 'POST',
    route = '/api/command',
    bytes = null,
    contentType = 'application/json',
    cookie = null,
    headers: extra = {},
    localAddress,
    chunked = false,
  },
) {
  return new Promise((resolve, reject) => {
    const headers = {};
    if (contentType !== null) headers['content-type'] = contentType;
    if (cookie) headers.cookie = cookie;
    if (bytes && !chunked) headers['content-length'] = bytes.length;
    Object.assign(headers, extra);
    let request;
    try {
      request = http.request({
        host: '127.0.0.1',
        port,
        method,
        path: route,
        headers,
        agent: agentFor(localAddress),
      });
    } catch (error) {
      reject(error);
      return;
    }
    const timer = setTimeout(() => {
      request.destroy(new Hang(`no answer within ${ANSWER_LIMIT_MS} ms`));
    }, ANSWER_LIMIT_MS);
    request.on('response', (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        clearTimeout(timer);
        resolve({
          status: response.statusCode,
          headers: response.headers,
          body: Buffer.concat(chunks),
        });
      });
      response.on('error', (error) => {
        clearTimeout(timer);
        reject(error);
      });
    });
    request.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    if (bytes && chunked) {
      // Pieces of 64 KiB, so that the limit is met while the body is still arriving.
      for (let at = 0; at < bytes.length; at += 65_536)
        request.write(bytes.subarray(at, at + 65_536));
      request.end();
    } else {
      request.end(bytes ?? undefined);
    }
  });
}

// The started program's process id, found by its working folder (the run's own temporary folder).
export function programPid(root) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/cwd`) === root) return Number(entry);
    } catch {
      // A process that ended meanwhile, or one of another user.
    }
  }
  return null;
}

export function alive(pid) {
  if (pid === null || !existsSync(`/proc/${pid}`)) return false;
  try {
    // A process that ended but was not yet collected is no longer serving.
    const state = /State:\s+(\w)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1];
    return state !== 'Z' && state !== 'X';
  } catch {
    return false;
  }
}

/** Why a call got no answer: the program ended, it hung, or the connection failed. */
export function whyNoAnswer(error, pid) {
  if (!alive(pid)) return 'the program ended';
  return error instanceof Hang ? error.message : `connection failed: ${error.message}`;
}

export function excerpt(buffer, limit = 300) {
  const text = buffer.toString('utf8');
  return text.length > limit ? `${text.slice(0, limit)}… (${buffer.length} bytes)` : text;
}
