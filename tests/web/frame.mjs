// Under node: the wasm library creates a game, steps and renders frames, and
// takes a touch; prints the picture's FNV-1a hash at the frames asked for.
// Usage: node tests/web/frame.mjs PLAY_DIR [width height frames...]
import { createRequire } from 'node:module';
import path from 'node:path';
import fs from 'node:fs';
import os from 'node:os';

const require = createRequire(import.meta.url);
const [playDir, widthArg = '470', heightArg = '835', ...frameArgs] = process.argv.slice(2);
const width = Number(widthArg), height = Number(heightArg);
const wanted = new Set((frameArgs.length ? frameArgs : ['1', '60']).map(Number));
const createSnakeModule = require(path.resolve(playDir, 'snake-tavrin.js'));

const lines = [];
const module = await createSnakeModule({
  locateFile: (name) => path.resolve(playDir, name),
  // Node's fetch takes no file paths: the wasm is handed over read.
  wasmBinary: fs.readFileSync(path.resolve(playDir, 'snake-tavrin.wasm')),
  snakeHost: {
    hideBannerAds() {}, showUrl() {}, showLeaderBoard() {}, submitScore() {}, openProApp() {},
    log(level, line) { lines.push(line); },
    send(id) { setTimeout(() => module._snake_web_http_fail(id, 0), 0); },
    cancel() {},
  },
});
const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'snake-web-'));
module.FS.mkdir('/data');
module.FS.mount(module.NODEFS, { root: temp }, '/data');
const status = module.ccall('snake_web_create', 'number',
  ['number', 'number', 'number', 'number', 'string', 'string', 'string'],
  [width, height, 1, 0, '/resources', '/data', '']);
if (status !== 0) {
  console.error('create:', module.UTF8ToString(module._snake_last_error()), lines.join('\n'));
  process.exit(1);
}
const game = module._snake_web_game();
const bytes = width * height * 4;
const pixels = module._malloc(bytes);
const out = module._malloc(4 + 16);
const hashes = [];
const last = Math.max(...wanted);
for (let frame = 1; frame <= last; ++frame) {
  if (module._snake_game_step(game, 1 / 60) < 0) throw new Error(module.UTF8ToString(module._snake_last_error()));
  if (module._snake_game_render(game, pixels, bytes, width * 4, out, out + 4) !== 0)
    throw new Error(module.UTF8ToString(module._snake_last_error()));
  if (wanted.has(frame)) {
    let hash = 0x811c9dc5;
    const view = module.HEAPU8.subarray(pixels, pixels + bytes);
    for (let i = 0; i < view.length; ++i) hash = Math.imul(hash ^ view[i], 0x01000193) >>> 0;
    hashes.push(`${frame} ${hash.toString(16).padStart(8, '0')}`);
    if (process.env.SNAKE_WEB_RAW) fs.writeFileSync(`${process.env.SNAKE_WEB_RAW}-${frame}.rgba`, view);
  }
}
console.log(hashes.join('\n'));
module._snake_web_destroy();
fs.rmSync(temp, { recursive: true, force: true });
