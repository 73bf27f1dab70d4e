// Holds idle keep-alive connections open against the LAN server while the load runs, as tablets,
// kitchen boards and customer displays do: each connection makes one request and then stays open
// without a word. Prints "idle ready <n>" once all are open, and ends on SIGTERM or SIGINT.
// Usage: node lan_load_idle.mjs <port> <count>

import http from 'node:http';

const port = Number(process.argv[2]);
const count = Number(process.argv[3] ?? 200);
const agent = new http.Agent({
  keepAlive: true,
  maxSockets: count,
  maxFreeSockets: count,
  timeout: 0,
});

function once() {
  return new Promise((resolve, reject) => {
    const request = http.get(
      { host: '127.0.0.1', port, path: '/api/health', agent },
      (response) => {
        response.resume();
        response.on('end', () =>
          response.statusCode === 200
            ? resolve()
            : reject(new Error(`status ${response.statusCode}`)),
        );
      },
    );
    request.on('error', reject);
  });
}

// All requests at once, so that the agent opens one socket for each.
await Promise.all(Array.from({ length: count }, once));
const open = Object.values(agent.freeSockets).reduce((sum, list) => sum + list.length, 0);
let closed = 0;
for (const list of Object.values(agent.freeSockets)) {
  for (const socket of list)
    socket.on('close', () => {
      closed += 1;
    });
}
console.log(`idle ready ${open}`);

const stop = () => {
  console.log(`idle closed by server ${closed}`);
  agent.destroy();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
setInterval(() => {}, 1 << 30);
