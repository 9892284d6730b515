// The game's host in a browser: the wasm library (snake-tavrin.js) behind a
// canvas. It hands the game the page's pointers as touches, its keys as
// touches at the controls' centres, its visibility as background and
// foreground and its focus as focus, the browser's back as the back key;
// it puts each frame's changed rectangle on the canvas, plays the sounds the
// game names with WebAudio, answers the game's HTTP with fetch to the page's
// own origin, and keeps the game's folder (settings, saved game, replays) in
// the page's local storage, written synchronously so that a reload or a
// closed tab keeps what the game saved. One game runs per browser profile: a
// Web Lock holds it (the game's own lock file does nothing in a browser).

// The picture is a phone's, 9:16: as tall as the page's space in device
// pixels, a multiple of 16 (at least 180 x 320), so
// that it shows one picture pixel to one device pixel, sharp on a
// high-density screen. It keeps its size for the whole game: a window
// resized after scales it by whole numbers.
export function pictureFor(spaceWidth, spaceHeight, deviceRatio) {
  const height = Math.max(320, Math.min(4096, Math.floor(Math.min(spaceHeight * deviceRatio,
    spaceWidth * deviceRatio * 16 / 9) / 16) * 16));
  return [height * 9 / 16, height];
}
const layouts = { standard: 0, ios: 1 };
const touchPhase = { began: 0, moved: 1, ended: 2, cancelled: 3 };
// The game asks its server on three ports; only the scores' is the page's
// own origin (the page is served from it), so only it is reached.
const scorePort = '7777';
const resourceFolder = '/resources';
const bundleFolder = resourceFolder + '/snake.bundle';
const dataFolder = '/data';
const lockName = 'snake-tavrin-game';
// The game's folder in the page's storage: one item a file, base64.
const storePrefix = 'snake-tavrin:data/';
// Touch ids of keys: far from any pointer's.
const firstKeyTouchId = 1 << 20;
const status = { ok: 0, ended: 1 };

// The key code a keyboard key presses, as in the desktop window: the digits,
// the arrows for the pad, Enter/F1 and Backspace/F2 the soft keys, F3
// settings, F4 the leaderboard; Escape is the back key.
export function keyCodeFor(code) {
  const digit = /^(?:Digit|Numpad)([1-9])$/.exec(code);
  if (digit) return Number(digit[1]);
  return { ArrowUp: -1, ArrowDown: -2, ArrowLeft: -3, ArrowRight: -4, Enter: -5, NumpadEnter: -5, F1: -5,
           Backspace: -6, F2: -6, F3: -7, F4: -8 }[code] ?? 0;
}

// The largest whole number of device pixels a picture pixel may take in the
// space given, and the CSS size that gives it; in a space smaller than the
// picture (a window made smaller after the game began), the picture shrinks
// to fit instead of being cut.
export function scaleFor(width, height, spaceWidth, spaceHeight, deviceRatio) {
  const fits = Math.min(spaceWidth * deviceRatio / width, spaceHeight * deviceRatio / height);
  const factor = fits >= 1 ? Math.floor(fits) : fits;
  return { factor, cssWidth: width * factor / deviceRatio, cssHeight: height * factor / deviceRatio };
}

// What the page shows of itself, for the player and for tests
// (window.snakeWeb).
const state = {
  phase: 'loading', frames: 0, submitted: [], shown: [], log: [], synced: 0, sounds: [], error: '',
};
if (typeof window !== 'undefined') window.snakeWeb = state;

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Puts the kept files back into the game's folder; answers what is kept, by
// path, to compare with later. An item that cannot be read is dropped, with
// a warning, and the game starts without it.
function restoreFolder(FS) {
  const kept = new Map();
  for (let i = 0; i < localStorage.length; ++i) {
    const key = localStorage.key(i);
    if (!key.startsWith(storePrefix)) continue;
    const name = key.slice(storePrefix.length);
    const value = localStorage.getItem(key);
    if (!/^[\w.-]+(?:\/[\w.-]+)*$/.test(name) || name.split('/').includes('..')) continue;
    try {
      const parts = name.split('/');
      let folder = dataFolder;
      for (const part of parts.slice(0, -1)) {
        folder += '/' + part;
        try { FS.mkdir(folder); } catch (e) { /* there already */ }
      }
      FS.writeFile(dataFolder + '/' + name, fromBase64(value));
      kept.set(name, value);
    } catch (error) {
      console.warn('snake: the kept file ' + name + ' cannot be read back: ' + error.message);
    }
  }
  return kept;
}

// Writes what changed in the game's folder since the last time, and lets go
// of what the game removed.
function keepFolder(FS, kept) {
  const seen = new Set();
  const walk = (folder, prefix) => {
    for (const entry of FS.readdir(folder)) {
      if (entry === '.' || entry === '..') continue;
      const full = folder + '/' + entry;
      const name = prefix + entry;
      if (FS.isDir(FS.stat(full).mode)) { walk(full, name + '/'); continue; }
      seen.add(name);
      const value = toBase64(FS.readFile(full));
      if (kept.get(name) === value) continue;
      localStorage.setItem(storePrefix + name, value);
      kept.set(name, value);
    }
  };
  walk(dataFolder, '');
  for (const name of [...kept.keys()]) {
    if (seen.has(name)) continue;
    localStorage.removeItem(storePrefix + name);
    kept.delete(name);
  }
}

function say(box, text) {
  box.textContent = text;
  box.style.display = text ? 'flex' : 'none';
}

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error('cannot load ' + src));
    document.head.appendChild(script);
  });
}

export async function start(canvas, box) {
  const params = new URLSearchParams(location.search);
  const layoutName = params.get('layout') === 'ios' ? 'ios' : 'standard';
  // ?watch=N: the verified game of player N, from the game server. A watch
  // keeps nothing and plays no game of the player's, so it takes no lock.
  const watch = params.get('watch');
  if (watch !== null) {
    try {
      if (!/^[1-9][0-9]{0,17}$/.test(watch)) throw new Error('no such player: ' + watch);
      await run(canvas, box, layoutName, watch);
    } catch (error) {
      state.phase = 'failed';
      state.error = String(error && error.message || error);
      say(box, 'The replay cannot be watched: ' + state.error);
    }
    return;
  }
  if (!navigator.locks) {
    state.phase = 'refused';
    say(box, 'This browser cannot keep the game to one tab (no Web Locks): open it in a newer browser.');
    return;
  }
  // The lock is held as long as the page lives; a second tab is refused
  // (ifAvailable) instead of waiting.
  await navigator.locks.request(lockName, { ifAvailable: true }, async (lock) => {
    if (!lock) {
      state.phase = 'refused';
      say(box, 'Snake Tavrin is already open in another tab of this browser. Close it, then reload this page.');
      return;
    }
    try {
      await run(canvas, box, layoutName);
    } catch (error) {
      state.phase = 'failed';
      state.error = String(error && error.message || error);
      say(box, 'The game cannot start: ' + state.error);
      console.error(error);
      return;
    }
    await new Promise(() => {});
  });
}

async function run(canvas, box, layoutName, watch = null) {
  say(box, 'Loading…');
  const base = new URL('.', import.meta.url);
  await loadScript(new URL('snake-tavrin.js', base).href);
  let module = null;
  let game = 0;
  const requests = new Map();
  const host = {
    hideBannerAds() {},
    showUrl(url) {
      state.shown.push(url);
      if (/^https?:\/\//i.test(url)) window.open(url, '_blank', 'noopener');
    },
    showLeaderBoard() {
      const page = new URL('/', location.href).href;
      state.shown.push(page);
      window.open(page, '_blank', 'noopener');
    },
    submitScore(type, score) { state.submitted.push([type, score]); },
    openProApp() {
      const premium = document.documentElement.dataset.premium;
      if (premium) window.open(premium, '_blank', 'noopener');
    },
    log(level, line) {
      state.log.push(line);
      if (state.log.length > 500) state.log.shift();
      (level >= 3 ? console.error : level === 2 ? console.warn : console.log)('snake: ' + line);
    },
    send(id, method, url, headerLines, body, transferMilliseconds) {
      let target;
      try {
        const asked = new URL(url);
        if (asked.port !== scorePort) throw new Error('only the scores\' port is reached from the page');
        // The page's own origin, whatever its scheme and host: behind a
        // proxy with TLS the game's plain link would be refused.
        target = new URL(asked.pathname + asked.search, location.origin);
      } catch (error) {
        setTimeout(() => fail(id, error.message), 0);
        return;
      }
      const headers = new Headers();
      for (const line of headerLines.split('\n')) {
        const colon = line.indexOf(':');
        if (colon > 0) {
          try { headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim()); } catch (e) { /* refused by the browser */ }
        }
      }
      const abort = new AbortController();
      const timer = setTimeout(() => abort.abort(), transferMilliseconds > 0 ? transferMilliseconds : 60000);
      requests.set(id, abort);
      fetch(target, { method, headers, body: method === 'POST' ? body : undefined, signal: abort.signal,
                      credentials: 'omit', cache: 'no-store' })
        .then(async (response) => {
          const bytes = new Uint8Array(await response.arrayBuffer());
          if (!requests.delete(id)) return;
          const copy = module._malloc(Math.max(1, bytes.length));
          module.HEAPU8.set(bytes, copy);
          module._snake_web_http_reply(id, response.status, copy, bytes.length);
          module._free(copy);
        })
        .catch((error) => { if (requests.delete(id)) fail(id, String(error.message || error)); })
        .finally(() => clearTimeout(timer));
    },
    cancel(id) {
      const abort = requests.get(id);
      requests.delete(id);
      if (abort) abort.abort();
    },
  };
  function fail(id, reason) {
    requests.delete(id);
    module.ccall('snake_web_http_fail', 'number', ['number', 'string'], [id, reason]);
  }

  module = await createSnakeModule({
    snakeHost: host,
    locateFile: (name) => new URL(name, base).href,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  });
  const FS = module.FS;
  FS.mkdir(dataFolder);
  // A watch's game has a folder of its own, kept nowhere: the replay sets
  // its level and type, which are not the player's.
  const kept = watch ? null : restoreFolder(FS);
  // Keeps the game's folder in the browser's storage after the game saves
  // (background, page hidden, end) and every few seconds. The write is
  // synchronous, so that a page being unloaded (a reload, a closed tab)
  // still keeps the game it saved as it went.
  function sync() {
    if (!kept) return;
    try {
      keepFolder(FS, kept);
      state.synced += 1;
    } catch (error) {
      console.warn('snake: cannot keep the game in this browser: ' + error.message);
    }
  }

  // ?size=WxH asks for a picture of that size (a test's, to compare).
  const asked = /^(\d{2,4})x(\d{2,4})$/.exec(new URLSearchParams(location.search).get('size') || '');
  const [width, height] = asked ? [Number(asked[1]), Number(asked[2])]
    : pictureFor(window.innerWidth, window.innerHeight, window.devicePixelRatio || 1);
  const created = module.ccall('snake_web_create', 'number',
    ['number', 'number', 'number', 'number', 'string', 'string', 'string'],
    [width, height, 1, layouts[layoutName], resourceFolder, dataFolder, location.hostname]);
  if (created !== status.ok) throw new Error(module.UTF8ToString(module._snake_last_error()));
  game = module._snake_web_game();
  const lastError = () => module.UTF8ToString(module._snake_last_error());
  const check = (result, what) => {
    if (result < 0) console.warn('snake: ' + what + ': ' + lastError());
    return result;
  };

  // The picture: the canvas holds it pixel for pixel, the page scales it by
  // whole numbers of device pixels.
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { alpha: false });
  function fit() {
    const scale = scaleFor(width, height, window.innerWidth, window.innerHeight, window.devicePixelRatio || 1);
    canvas.style.width = scale.cssWidth + 'px';
    canvas.style.height = scale.cssHeight + 'px';
  }
  fit();
  window.addEventListener('resize', fit);

  const bytes = width * height * 4;
  const pixels = module._malloc(bytes);
  const out = module._malloc(4 + 16);
  const touch = module._malloc(12);
  const centre = module._malloc(8);
  const names = module._malloc(4 * 16);
  const count = module._malloc(4);
  let image = null;
  function render() {
    if (check(module._snake_game_render(game, pixels, bytes, width * 4, out, out + 4), 'render') !== status.ok) return;
    if (!module.HEAP32[out >> 2]) return;
    // The heap may have grown since: a view over the new one.
    if (!image || image.data.buffer !== module.HEAPU8.buffer)
      image = new ImageData(new Uint8ClampedArray(module.HEAPU8.buffer, pixels, bytes), width, height);
    const [x, y, w, h] = module.HEAP32.subarray((out + 4) >> 2, (out + 20) >> 2);
    context.putImageData(image, 0, 0, x, y, w, h);
  }

  function sendTouch(phase, id, x, y) {
    module.HEAP32[touch >> 2] = id;
    module.HEAPF32[(touch + 4) >> 2] = x;
    module.HEAPF32[(touch + 8) >> 2] = y;
    check(module._snake_game_touch(game, phase, touch, 1), 'touch');
  }

  // The sounds, decoded once from the bundle's Ogg files.
  let audio = null;
  const sounds = new Map();
  function startAudio() {
    if (audio) { if (audio.state === 'suspended') audio.resume(); return; }
    try { audio = new AudioContext(); } catch (e) { return; }
    for (const name of FS.readdir(bundleFolder)) {
      if (!name.endsWith('.ogg')) continue;
      const data = FS.readFile(bundleFolder + '/' + name);
      audio.decodeAudioData(data.slice().buffer).then((buffer) => sounds.set(name, buffer),
        () => console.warn('snake: cannot decode ' + name));
    }
  }
  function playSounds() {
    for (;;) {
      if (module._snake_game_take_sounds(game, names, 16, count) !== status.ok) return;
      const n = module.HEAP32[count >> 2];
      for (let i = 0; i < n; ++i) {
        const name = module.UTF8ToString(module.HEAP32[(names >> 2) + i]);
        state.sounds.push(name);
        if (state.sounds.length > 100) state.sounds.shift();
        const buffer = sounds.get(name);
        if (audio && buffer && audio.state === 'running') {
          const source = audio.createBufferSource();
          source.buffer = buffer;
          source.connect(audio.destination);
          source.start();
        }
      }
      if (n < 16) return;
    }
  }

  // Pointers as touches, each by its own id (several on a phone's screen).
  const pointers = new Set();
  const at = (event) => {
    const box = canvas.getBoundingClientRect();
    return [(event.clientX - box.left) * width / box.width, (event.clientY - box.top) * height / box.height];
  };
  canvas.addEventListener('pointerdown', (event) => {
    if (watch) { startAudio(); return; }
    if (event.button !== 0 || !game) return;
    event.preventDefault();
    canvas.focus();
    startAudio();
    canvas.setPointerCapture(event.pointerId);
    pointers.add(event.pointerId);
    sendTouch(touchPhase.began, event.pointerId, ...at(event));
  });
  canvas.addEventListener('pointermove', (event) => {
    if (pointers.has(event.pointerId) && game) sendTouch(touchPhase.moved, event.pointerId, ...at(event));
  });
  for (const [type, phase] of [['pointerup', touchPhase.ended], ['pointercancel', touchPhase.cancelled]]) {
    canvas.addEventListener(type, (event) => {
      if (!pointers.delete(event.pointerId) || !game) return;
      sendTouch(phase, event.pointerId, ...at(event));
    });
  }
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // Keys press their controls by a touch at the centre, held while the key
  // is; the keyboard's own repeat lifts it and presses again.
  const heldKeys = new Map();
  const keyIds = new Map();
  function keyId(code) {
    if (!keyIds.has(code)) keyIds.set(code, firstKeyTouchId + keyIds.size);
    return keyIds.get(code);
  }
  function keyUp(code) {
    const held = heldKeys.get(code);
    if (!held) return;
    heldKeys.delete(code);
    sendTouch(touchPhase.ended, keyId(code), held[0], held[1]);
  }
  window.addEventListener('keydown', (event) => {
    if (!game || event.ctrlKey || event.altKey || event.metaKey) return;
    if (watch) { watchKey(event); return; }
    startAudio();
    if (event.code === 'Escape') { event.preventDefault(); return; }
    const code = keyCodeFor(event.code);
    if (!code) return;
    event.preventDefault();
    keyUp(event.code);
    if (module._snake_game_control_centre(game, code, centre, centre + 4) !== status.ok) return;
    const point = [module.HEAPF32[centre >> 2], module.HEAPF32[(centre + 4) >> 2]];
    heldKeys.set(event.code, point);
    sendTouch(touchPhase.began, keyId(event.code), point[0], point[1]);
  });
  window.addEventListener('keyup', (event) => {
    if (!game || watch) return;
    if (event.code === 'Escape') { event.preventDefault(); back(); return; }
    keyUp(event.code);
  });

  // The browser's back is the game's while it runs: one entry of history
  // stands for the game, and going back past it is the back key; when the
  // game ends (back on its main menu) the page goes back for real.
  if (!watch) history.pushState({ snake: true }, '');
  window.addEventListener('popstate', () => {
    if (watch) return;
    if (!game) return;
    history.pushState({ snake: true }, '');
    back();
  });
  function back() {
    check(module._snake_game_back(game), 'back');
  }

  // Hidden, the game is in the background (a running game is saved and
  // time stops) and its folder is kept; the window's focus is the game's.
  let hidden = document.visibilityState === 'hidden';
  if (hidden && !watch) check(module._snake_game_enter_background(game), 'background');
  document.addEventListener('visibilitychange', () => {
    if (watch && document.visibilityState === 'hidden') { held = true; showWatchTitle(); }
    if (!game || watch) return;
    if (document.visibilityState === 'hidden' && !hidden) {
      hidden = true;
      check(module._snake_game_enter_background(game), 'background');
      sync();
    } else if (document.visibilityState === 'visible' && hidden) {
      hidden = false;
      last = performance.now();
      check(module._snake_game_enter_foreground(game), 'foreground');
    }
  });
  window.addEventListener('pagehide', () => {
    if (!game || hidden || watch) return;
    hidden = true;
    check(module._snake_game_enter_background(game), 'background');
    sync();
  });
  window.addEventListener('blur', () => game && !watch && check(module._snake_game_lose_focus(game), 'focus'));
  window.addEventListener('focus', () => game && !watch && check(module._snake_game_gain_focus(game), 'focus'));

  function end() {
    check(module._snake_web_destroy(), 'destroy');
    game = 0;
    sync();
    state.phase = 'ended';
    say(box, 'Snake Tavrin has ended. Reload the page to play again.');
    if (history.state && history.state.snake) history.go(-2);
  }

  // The watch: the replay from the game server, played from the main menu
  // at its own pace; Space holds it, the right arrow or "." steps a held one
  // a frame, + and - run it faster and slower (an eighth to eight times),
  // as in the window. Escape leaves.
  let held = false;
  let speed = 1;
  let pending = 0;
  let atTheEnd = false;
  const watchName = watch ? 'player-' + watch : '';
  function showWatchTitle() {
    document.title = module.ccall('snake_web_watch_title', 'string', ['string', 'number', 'number'],
      [watchName, speed, held ? 1 : 0]);
    state.watch = { held, speed, atTheEnd, title: document.title,
                    step: module._snake_web_watch_step(), score: module._snake_web_watch_score() };
  }
  function watchFrames(frames) {
    const result = module._snake_web_watch_frames(frames);
    if (result === 1 && !atTheEnd) { atTheEnd = true; held = true; }
    playSounds();
    showWatchTitle();
  }
  function watchKey(event) {
    const key = event.key;
    if (key === ' ') held = !held;
    else if ((key === 'ArrowRight' || key === '.') && held) watchFrames(1);
    else if (key === '+' || key === '=') speed = Math.min(8, speed * 2);
    else if (key === '-' || key === '_') speed = Math.max(0.125, speed / 2);
    else if (key === 'Escape') { history.back(); return; }
    else return;
    event.preventDefault();
    if (atTheEnd) held = true;
    showWatchTitle();
  }
  if (watch) {
    const response = await fetch(new URL('/replay/' + watch, location.origin), { cache: 'no-store' });
    if (!response.ok) throw new Error(`the server has no verified game of player ${watch} (${response.status})`);
    const replay = new Uint8Array(await response.arrayBuffer());
    // From the main menu, as the window's watch starts: a second of it first.
    for (let i = 0; i < 60; ++i) module._snake_game_step(game, 1 / 60);
    const copy = module._malloc(Math.max(1, replay.length));
    module.HEAPU8.set(replay, copy);
    const started = module._snake_web_watch(copy, replay.length);
    module._free(copy);
    if (started !== 0) throw new Error(module.UTF8ToString(module._snake_web_watch_error()));
    showWatchTitle();
  }

  let last = performance.now();
  let sinceSync = 0;
  function frame(now) {
    if (watch) {
      const seconds = Math.max(0, (now - last) / 1000);
      last = now;
      if (!held) {
        // At most four frames a turn at the normal pace, as the window's clock.
        pending = Math.min(pending + seconds * speed * 60, 4 * Math.max(1, speed));
        const frames = Math.floor(pending);
        pending -= frames;
        if (frames > 0) watchFrames(frames);
      }
      render();
      state.frames += 1;
      requestAnimationFrame(frame);
      return;
    }
    if (!game) return;
    const seconds = Math.max(0, (now - last) / 1000);
    last = now;
    const stepped = module._snake_game_step(game, seconds);
    playSounds();
    if (stepped === status.ended) { render(); end(); return; }
    check(stepped, 'step');
    render();
    // Since the navigation began, for the page's own measure.
    if (!state.frames) state.firstFrameAt = performance.now();
    state.frames += 1;
    sinceSync += seconds;
    if (sinceSync >= 2) { sinceSync = 0; sync(); }
    requestAnimationFrame(frame);
  }
  say(box, '');
  state.phase = watch ? 'watching' : 'running';
  state.picture = { width, height };
  // For tests and tools: the picture as the canvas holds it, and where a
  // control is (its centre in the picture's pixels).
  state.canvas = canvas;
  state.controlCentre = (code) => {
    if (!game || module._snake_game_control_centre(game, code, centre, centre + 4) !== status.ok) return null;
    return [module.HEAPF32[centre >> 2], module.HEAPF32[(centre + 4) >> 2]];
  };
  requestAnimationFrame((now) => { last = now; frame(now); });
}
