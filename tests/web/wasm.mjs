// Loads the wasm library under node, its game's folder on the disk.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const require = createRequire(import.meta.url);

// `host` receives the game's host calls and log lines; HTTP requests fail.
export async function loadLibrary(playDir, host = {}) {
  const createSnakeModule = require(path.resolve(playDir, 'snake-tavrin.js'));
  const module = await createSnakeModule({
    locateFile: (name) => path.resolve(playDir, name),
    // Node's fetch takes no file paths: the wasm is handed over read.
    wasmBinary: fs.readFileSync(path.resolve(playDir, 'snake-tavrin.wasm')),
    print: () => {},
    printErr: () => {},
    snakeHost: {
      hideBannerAds() {}, showUrl() {}, showLeaderBoard() {}, openProApp() {},
      submitScore(type, score) { (host.submitted ??= []).push([type, score]); },
      log(level, line) { (host.log ??= []).push(line); },
      send(id) { setTimeout(() => module.ccall('snake_web_http_fail', 'number', ['number', 'string'], [id, 'no network here']), 0); },
      cancel() {},
    },
  });
  return module;
}

// Creates the game on `folder` (a real directory); answers the status.
export function create(module, folder, width, height, density = 1) {
  try { module.FS.mkdir('/data'); module.FS.mount(module.NODEFS, { root: folder }, '/data'); } catch (e) { /* mounted */ }
  return module.ccall('snake_web_create', 'number',
    ['number', 'number', 'number', 'number', 'string', 'string', 'string'],
    [width, height, density, 0, '/resources', '/data', '127.0.0.254']);
}

export const lastError = (module) => module.UTF8ToString(module._snake_last_error());
