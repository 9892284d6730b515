// CPU of a level-8 game in headless chromium: the page started with the
// setting {"level": 8} kept, a new game started and the snake sent right by
// pointer presses (on the classic field it runs round its row for ever),
// then the CPU time of every process of the browser (user + system, from
// /proc/PID/stat) over SECONDS of wall time, from 2 s after the game began,
// in per cent of one core. Chromium renders with its software compositor
// here (no GPU). Run it in a network namespace of its own (unshare -n).
// Usage: node bench/web/browser-cpu.mjs SERVER_BIN PLAY_DIR [SECONDS] [CHROMIUM]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Browser } from '../../tests/web/cdp.mjs';

const [serverBin, playDir, secondsText = '20', chromium = '/usr/bin/chromium'] = process.argv.slice(2);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'snake-browser-cpu-'));
const address = '127.0.0.78';
const origin = `http://${address}:7777`;
const server = spawn(serverBin, ['--bind', address, '--db', path.join(folder, 'server.db'), '--play-dir', playDir,
  '--log-level', 'warning'], { stdio: ['ignore', 'ignore', 'pipe'] });
await new Promise((resolve, reject) => {
  let log = '';
  server.stderr.on('data', (data) => { log += data; if (log.includes('listening on')) resolve(); });
  server.on('exit', () => reject(new Error(log)));
});

const ticks = 100; // USER_HZ
function groupCpuSeconds(group) {
  let total = 0;
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) === group) total += (Number(fields[11]) + Number(fields[12])) / ticks;
    } catch (e) { /* gone */ }
  }
  return total;
}

const browser = await Browser.start(chromium);
const page = await browser.newPage(origin + '/');
await page.evaluate(`localStorage.setItem('snake-tavrin:data/settings.json', btoa('{"level": 8}'))`);
await page.goto(origin + '/play/?size=470x835');
await page.waitFor(`window.snakeWeb && snakeWeb.phase === 'running' && snakeWeb.frames > 10`, 30);
for (const code of [-5, -4]) {
  const [x, y] = await page.evaluate(`(() => { const [px, py] = snakeWeb.controlCentre(${code});
    const box = snakeWeb.canvas.getBoundingClientRect();
    return [box.left + px * box.width / 470, box.top + py * box.height / 835]; })()`);
  await page.click(x, y);
  await new Promise((r) => setTimeout(r, 300));
}
await new Promise((r) => setTimeout(r, 2000));
const seconds = Number(secondsText);
const hash = () => page.evaluate(`(() => { const c = snakeWeb.canvas;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let h = 0;
  for (let i = 0; i < d.length; i += 4) h = (h * 31 + d[i]) | 0; return h; })()`);
const picture0 = await hash();
const frames0 = await page.evaluate('snakeWeb.frames');
const cpu0 = groupCpuSeconds(browser.child.pid);
const wall0 = performance.now();
await new Promise((r) => setTimeout(r, seconds * 1000));
const cpu = groupCpuSeconds(browser.child.pid) - cpu0;
const wall = (performance.now() - wall0) / 1000;
const frames = (await page.evaluate('snakeWeb.frames')) - frames0;
// The snake moves: the picture is not the one of the measure's start.
if ((await hash()) === picture0) throw new Error('the game did not run');
await browser.close();
server.kill('SIGTERM');
fs.rmSync(folder, { recursive: true, force: true });
console.log(`browser game at level 8: ${(100 * cpu / wall).toFixed(1)} % of one core over ${wall.toFixed(1)} s, ` +
  `${(frames / wall).toFixed(1)} frames a second`);
