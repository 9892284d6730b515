// The wasm library through its C interface under node: a game played by
// touches at the controls' centres scores as on the desktop and ends on the
// native driver's picture of the same inputs; the interface refuses what it
// refuses natively.
// Usage: node library-test.mjs --play DIR --driver BIN   (77: skipped, no web build)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { create, lastError, loadLibrary } from './wasm.mjs';
import { decodePng } from './png.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!args.play || !fs.existsSync(path.join(args.play, 'snake-tavrin.wasm'))) {
  console.log(`SKIPPED: no web build in ${args.play} (cmake --preset web && cmake --build --preset web)`);
  process.exit(77);
}
const width = 450, height = 800;
const status = { ok: 0, argument: -3, alreadyCreated: -2, unknownRequest: -8 };
let failed = 0;
const said = new Set();
const check = (condition, message) => {
  if (condition) return;
  failed += 1;
  if (!said.has(message)) console.log('FAILED: ' + message);
  said.add(message);
};

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'snake-wasm-'));
try {
  // Down and left to the first food in the box, then on into the wall: 8 points.
  fs.writeFileSync(path.join(folder, 'settings.json'), '{"level": 8, "gametype": 1}');
  const host = {};
  const module = await loadLibrary(args.play, host);
  check(create(module, folder, width, height, 0.01) === status.argument, 'a density of 0.01 is refused');
  check(create(module, folder, width, height) === status.ok, 'create: ' + lastError(module));
  check(create(module, folder, width, height) === status.alreadyCreated, 'a second game is refused');
  const game = module._snake_web_game();
  const touch = module._malloc(12), centre = module._malloc(8);
  const bytes = width * height * 4, pixels = module._malloc(bytes), out = module._malloc(20);
  const render = () => module._snake_game_render(game, pixels, bytes, width * 4, out, out + 4);
  const advance = (seconds) => {
    for (let i = 0; i < Math.ceil(seconds * 60 - 1e-9); ++i) check(module._snake_game_step(game, 1 / 60) === status.ok, 'step');
  };
  const press = (code) => {
    check(module._snake_game_control_centre(game, code, centre, centre + 4) === status.ok, `the centre of ${code}`);
    module.HEAP32[touch >> 2] = 0;
    module.HEAPF32[(touch + 4) >> 2] = module.HEAPF32[centre >> 2];
    module.HEAPF32[(touch + 8) >> 2] = module.HEAPF32[(centre + 4) >> 2];
    for (const phase of [0, 2]) check(module._snake_game_touch(game, phase, touch, 1) === status.ok, 'touch');
  };
  render();
  advance(1 / 60);
  press(-5);
  press(8);
  advance(0.2);
  press(4);
  advance(0.5);
  advance(1.6);
  check(JSON.stringify(host.submitted) === '[[1,8]]', 'the Box game scored 8: ' + JSON.stringify(host.submitted));
  check(module._snake_game_control_centre(game, 42, centre, centre + 4) === status.argument, 'no control sends 42');
  check(module._snake_web_http_reply(12345, 200, 0, 0) === status.unknownRequest, 'an answer to no request');
  check(render() === status.ok, 'render');
  const picture = Buffer.from(module.HEAPU8.subarray(pixels, pixels + bytes));
  check(module._snake_web_destroy() === status.ok, 'destroy');

  const shot = path.join(folder, 'driver.png');
  const run = spawnSync(args.driver, ['--headless', '--size', `${width}x${height}`, '--server', '127.0.0.254',
    '--data-dir', path.join(folder, 'driver')], { encoding: 'utf8', input:
    'set level int 8\nset gametype int 1\nlaunch\nframes 1\npress -5\npress 8\nadvance 0.2\npress 4\nadvance 0.5\n' +
    `advance 1.6\nscreenshot ${shot}\nquit\n` });
  check(run.status === 0, 'the driver: ' + run.stderr);
  const expected = decodePng(fs.readFileSync(shot)).pixels;
  let differing = 0;
  for (let i = 0; i < expected.length; i += 4)
    differing += expected[i] !== picture[i] || expected[i + 1] !== picture[i + 1] || expected[i + 2] !== picture[i + 2];
  check(differing === 0, `the game's last picture differs from the driver's in ${differing} pixels`);
} finally {
  fs.rmSync(folder, { recursive: true, force: true });
}
console.log(failed ? `${failed} checks failed` : 'ok');
process.exit(failed ? 1 : 0);
