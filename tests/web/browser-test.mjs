// The web game in a real headless chromium, against a game server of the
// test's own on a loopback address of its own: the page is served by that
// server alone, and nothing else is reached.
// Usage: node browser-test.mjs --chromium BIN --server BIN --driver BIN --play DIR [--only NAME]
// Exit 77 (skipped, and why) without chromium or the web build.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Browser } from './cdp.mjs';
import { decodePng } from './png.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const skip = (why) => { console.log('SKIPPED: ' + why); process.exit(77); };
if (!args.chromium || !fs.existsSync(args.chromium)) skip('no chromium (Debian: apt-get install chromium)');
if (!args.play || !fs.existsSync(path.join(args.play, 'snake-tavrin.wasm')))
  skip(`no web build in ${args.play} (cmake --preset web && cmake --build --preset web)`);

// The page's picture, asked for by ?size=, and the driver's.
const picture = { width: 450, height: 800 };
const playPath = `/play/?size=${picture.width}x${picture.height}`;

// A game server on 127.x.y.z of its own, with the web game; resolved once
// it says it listens.
async function startServer(folder) {
  const address = `127.${1 + Math.floor(Math.random() * 250)}.${Math.floor(Math.random() * 250)}.${1 + Math.floor(Math.random() * 250)}`;
  const child = spawn(args.server, ['--bind', address, '--db', path.join(folder, 'server.db'), '--play-dir', args.play,
    '--verifiers', '1'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  await new Promise((resolve, reject) => {
    child.stderr.on('data', (data) => {
      log += data;
      if (log.includes('listening on')) resolve();
    });
    child.on('exit', (code) => reject(new Error(`snake-server exited (${code}): ${log}`)));
  });
  return {
    address, origin: `http://${address}:7777`,
    get log() { return log; },
    async stop() { child.kill('SIGTERM'); await new Promise((r) => child.on('exit', r)); },
  };
}

// The headless driver's picture after a script, as RGBA.
// With `data`, the driver's folder is kept from one run to the next.
function driverPicture(folder, script, data = 'driver-data') {
  const shot = path.join(folder, 'driver.png');
  fs.rmSync(shot, { force: true });
  const run = spawnSync(args.driver, ['--headless', '--size', `${picture.width}x${picture.height}`,
    '--server', '127.0.0.254', '--data-dir', path.join(folder, data)],
  { input: script + `screenshot ${shot}\nquit\n`, encoding: 'utf8' });
  if (run.status !== 0) throw new Error('the driver failed: ' + run.stderr);
  return decodePng(fs.readFileSync(shot));
}

async function canvasPixels(page) {
  const base64 = await page.evaluate(`(() => {
    const c = snakeWeb.canvas, data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  })()`);
  return Buffer.from(base64, 'base64');
}

function differing(a, b) {
  let count = 0, first = -1;
  for (let i = 0; i < a.length; i += 4)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) { if (first < 0) first = i / 4; ++count; }
  return { count, first };
}

// Presses a control as a player does: a pointer's press and release at its
// centre on the canvas, then a few frames for the game to take it.
async function press(page, code) {
  const [x, y] = await page.evaluate(`(() => {
    const [px, py] = snakeWeb.controlCentre(${code});
    const box = snakeWeb.canvas.getBoundingClientRect();
    return [box.left + px * box.width / ${picture.width}, box.top + py * box.height / ${picture.height}];
  })()`);
  const before = await page.evaluate('snakeWeb.frames');
  await page.click(x, y);
  await page.waitFor(`snakeWeb.frames >= ${before + 4}`, 10, 'frames after a press');
}

async function openGame(browser, server) {
  const page = await browser.newPage(server.origin + playPath);
  await page.waitFor(`snakeWeb.phase === 'running' && snakeWeb.frames > 10`, 30, 'the game to run');
  return page;
}

function assert(condition, message) { if (!condition) throw new Error(message); }

async function leaderboard(server) {
  const response = await fetch(server.origin + '/leaderboard');
  return response.json();
}

// Box chosen in the menu, then a new game, which runs into the wall; answers
// the server's board once the game is verified on it.
async function playABoxGame(page, server) {
  for (const code of [-2, -2, -5, -2, -5, -1, -1, -5]) await press(page, code);
  let board = null;
  const until = Date.now() + 60000;
  while (Date.now() < until) {
    board = await leaderboard(server);
    if (board.verified && board.verified.players >= 1) break;
    await new Promise((r) => setTimeout(r, 200));
  }
  assert(board.verified && board.verified.players === 1,
    'no verified game on the server: ' + JSON.stringify(board) + '\n' + server.log.slice(-2000));
  return board;
}

async function key(page, text, code) {
  await page.call('Input.dispatchKeyEvent', { type: 'keyDown', key: text, code, text });
  await page.call('Input.dispatchKeyEvent', { type: 'keyUp', key: text, code });
}

const tests = {
  // The page shows the game's menu, the same picture as the driver's after
  // the same presses.
  async theMenuIsTheDriversPicture({ browser, server, folder }) {
    const page = await openGame(browser, server);
    await press(page, -2);
    await page.waitFor('snakeWeb.frames > 90', 10);
    const shown = await canvasPixels(page);
    const expected = driverPicture(folder, 'launch\nadvance 1\npress -2\nadvance 1\n');
    assert(expected.width === picture.width && expected.height === picture.height, 'the driver\'s picture size');
    const diff = differing(shown, expected.pixels);
    if (diff.count && process.env.SNAKE_WEB_KEEP) {
      fs.writeFileSync(process.env.SNAKE_WEB_KEEP + '/page.png', Buffer.from((await page.evaluate(
        `snakeWeb.canvas.toDataURL('image/png')`)).split(',')[1], 'base64'));
      fs.copyFileSync(path.join(folder, 'driver.png'), process.env.SNAKE_WEB_KEEP + '/driver.png');
    }
    assert(diff.count === 0, `${diff.count} pixels differ from the driver's, the first at ` +
      `(${diff.first % picture.width}, ${Math.floor(diff.first / picture.width)})`);
  },

  // A Box game played through pointer events dies in the wall; its score
  // and its replay reach the server, which verifies it.
  async aGameReachesTheServerVerified({ browser, server }) {
    const page = await openGame(browser, server);
    await playABoxGame(page, server);
    const submitted = await page.evaluate('snakeWeb.submitted');
    assert(submitted.length === 1 && submitted[0][0] === 1, 'the host was given the Box game\'s score: ' + JSON.stringify(submitted));
    const requests = server.log.split('\n').filter((line) => /(GET|POST) \/(getid|update|replay)/.test(line));
    assert(requests.length >= 3, 'the game\'s requests came to the page\'s own origin: ' + requests.join('\n'));
  },

  // A game left running is saved when the page goes; the reloaded page's
  // menu is the driver's with a saved game (Continue).
  async aReloadOffersContinue({ browser, server, folder }) {
    const page = await openGame(browser, server);
    await press(page, -5);
    await page.waitFor('snakeWeb.frames > 120', 10);
    await page.reload();
    await page.waitFor(`snakeWeb.phase === 'running' && snakeWeb.frames > 60`, 30, 'the reloaded game');
    const shown = await canvasPixels(page);
    driverPicture(folder, 'launch\nadvance 1\npress -5\nadvance 2\nbackground\n', 'saved');
    const expected = driverPicture(folder, 'launch\nadvance 1\n', 'saved');
    const fresh = driverPicture(folder, 'launch\nadvance 1\n', 'fresh');
    assert(differing(expected.pixels, fresh.pixels).count > 0, 'the menu with a saved game differs from a fresh one');
    const diff = differing(shown, expected.pixels);
    assert(diff.count === 0, `the reloaded menu differs from the driver's with a saved game in ${diff.count} pixels`);
  },

  // The leaderboard's watch link plays the verified game in the page, held
  // and stepped by the window's keys, and it ends on the server's score.
  async aWatchedReplayEndsOnTheServersScore({ browser, server }) {
    const game = await openGame(browser, server);
    const board = await playABoxGame(game, server);
    const best = board.verified.top[0];
    const page = await browser.newPage(server.origin + '/');
    const link = await page.evaluate(`document.querySelector('a.watch').href`);
    await page.goto(link + '&size=' + picture.width + 'x' + picture.height);
    await page.waitFor(`snakeWeb.phase === 'watching' && snakeWeb.watch`, 30, 'the watch to start');
    await key(page, ' ', 'Space');
    await page.waitFor('snakeWeb.watch.held', 5, 'the watch to hold');
    const before = await page.evaluate('snakeWeb.watch.step');
    await key(page, '.', 'Period');
    await key(page, '.', 'Period');
    await page.waitFor(`snakeWeb.watch.step === ${before + 2}`, 5, 'two frames stepped');
    for (let i = 0; i < 3; ++i) await key(page, '+', 'Equal');
    await key(page, ' ', 'Space');
    await page.waitFor('snakeWeb.watch.atTheEnd', 60, 'the end of the replay');
    const watched = await page.evaluate('snakeWeb.watch');
    assert(watched.score === best.best, `the watch ended on ${watched.score}, the server says ${best.best}`);
    assert(/replay of a Box game, level \d+ \(player-\d+\) - 8x, at its end/.test(watched.title),
      'the title says what plays: ' + watched.title);
  },

  // One game per browser profile: a second tab is refused while the first
  // holds it.
  async aSecondTabIsRefused({ browser, server }) {
    await openGame(browser, server);
    const second = await browser.newPage(server.origin + playPath);
    await second.waitFor(`window.snakeWeb && snakeWeb.phase === 'refused'`, 20, 'the second tab to be refused');
    const text = await second.evaluate('document.getElementById("message").textContent');
    assert(/already open in another tab/.test(text), 'the second tab says why: ' + text);
  },

  // The leaderboard page links to the game on its own origin, whatever
  // host it was reached by.
  async theLeaderboardLinksToThePlayPage({ browser, server }) {
    const page = await browser.newPage(server.origin + '/');
    const link = await page.evaluate(`document.querySelector('a[href="/play/"]') && document.querySelector('a[href="/play/"]').href`);
    assert(link === server.origin + '/play/', 'the leaderboard links to the page: ' + link);
  },
};

let failed = 0;
for (const [name, test] of Object.entries(tests)) {
  if (args.only && args.only !== name) continue;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'snake-web-test-'));
  let server = null, browser = null;
  try {
    server = await startServer(folder);
    browser = await Browser.start(args.chromium);
    await test({ browser, server, folder });
    console.log(`ok ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAILED ${name}: ${error.stack || error}`);
  } finally {
    if (browser) await browser.close();
    if (server) await server.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}
process.exit(failed ? 1 : 0);
