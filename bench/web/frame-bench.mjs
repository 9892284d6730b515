// The wasm library's frame under node, as BM_Level8FrameThroughTheCInterface
// measures the native one (bench/EmbedBench.cpp): the same saved Classic
// game at level 8 that runs round its row for ever, continued, at 470 x 835;
// 36,000 frames of a step, the sounds taken and a render into the host's
// buffer, timed whole. Prints microseconds a frame.
// Usage: node bench/web/frame-bench.mjs [PLAY_DIR]   (default build-web/host/web/play)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { create, lastError, loadLibrary } from '../../tests/web/wasm.mjs';

const playDir = process.argv[2] || 'build-web/host/web/play';
const width = 470, height = 835, framesMeasured = 36000;
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'snake-web-bench-'));
let snake = '';
for (let column = 15; column >= 0; --column) snake += '03' + String(column).padStart(2, '0');
snake += '0003';
fs.writeFileSync(path.join(folder, 'settings.json'), JSON.stringify({ level: 8, gametype: 0, saved: true, snake,
  target: '0602', btarget: '', score: '0', count_target: '0' }));

const module = await loadLibrary(playDir);
const started = performance.now();
if (create(module, folder, width, height) !== 0) throw new Error(lastError(module));
const created = performance.now() - started;
const game = module._snake_web_game();
const touch = module._malloc(12), names = module._malloc(64), count = module._malloc(4);
const bytes = width * height * 4, pixels = module._malloc(bytes), out = module._malloc(20);
const step = (frames) => { for (let i = 0; i < frames; ++i) module._snake_game_step(game, 1 / 60); };
const press = (code) => {
  module.HEAP32[touch >> 2] = 0;
  module._snake_game_control_centre(game, code, touch + 4, touch + 8);
  module._snake_game_touch(game, 0, touch, 1);
  module._snake_game_touch(game, 2, touch, 1);
};
step(2);
press(-5);
step(2);
press(-4);
step(2);
module._snake_game_render(game, pixels, bytes, 0, out, out + 4);
let copied = 0;
const begin = performance.now();
for (let i = 0; i < framesMeasured; ++i) {
  module._snake_game_step(game, 1 / 60);
  module._snake_game_take_sounds(game, names, 16, count);
  module._snake_game_render(game, pixels, bytes, 0, out, out + 4);
  copied += module.HEAP32[(out + 12) >> 2] * module.HEAP32[(out + 16) >> 2];
}
const microseconds = (performance.now() - begin) * 1000 / framesMeasured;
module._snake_web_destroy();
fs.rmSync(folder, { recursive: true, force: true });
// The pixels of the changed rectangle a frame copies, on average: the native
// benchmark's copied_pixels, the same when both play the same game.
console.log(`wasm frame ${microseconds.toFixed(1)} us, copied_pixels ${(copied / framesMeasured).toFixed(0)}, ` +
  `create ${created.toFixed(1)} ms`);
