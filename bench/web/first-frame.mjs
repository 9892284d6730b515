// From navigation to the web game's first frame on the canvas, in a fresh
// headless chromium each time (its own profile: nothing cached), served by a
// game server of its own; the page's performance.now() at its first frame,
// which counts from the navigation's start. Run it in a network namespace of
// its own (unshare -n), as the tests are.
// Usage: node bench/web/first-frame.mjs SERVER_BIN PLAY_DIR [RUNS] [CHROMIUM]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Browser } from '../../tests/web/cdp.mjs';

const [serverBin, playDir, runsText = '7', chromium = '/usr/bin/chromium'] = process.argv.slice(2);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'snake-first-frame-'));
const address = '127.0.0.77';
const server = spawn(serverBin, ['--bind', address, '--db', path.join(folder, 'server.db'), '--play-dir', playDir],
  { stdio: ['ignore', 'ignore', 'pipe'] });
await new Promise((resolve, reject) => {
  let log = '';
  server.stderr.on('data', (data) => { log += data; if (log.includes('listening on')) resolve(); });
  server.on('exit', () => reject(new Error(log)));
});
const times = [];
for (let i = 0; i < Number(runsText); ++i) {
  const browser = await Browser.start(chromium);
  const page = await browser.newPage(`http://${address}:7777/play/?size=470x835`);
  times.push(await page.waitFor('window.snakeWeb && snakeWeb.firstFrameAt', 30));
  await browser.close();
}
server.kill('SIGTERM');
fs.rmSync(folder, { recursive: true, force: true });
const sorted = [...times].sort((a, b) => a - b);
console.log(`first frame after navigation, ms: median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)}, ` +
  `range ${sorted[0].toFixed(0)}-${sorted[sorted.length - 1].toFixed(0)} (${times.map((t) => t.toFixed(0)).join(' ')})`);
