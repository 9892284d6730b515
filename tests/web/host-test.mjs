// The page's own rules, under node: which key presses which control, the
// picture's size for a space, and the whole-number scales.
// Usage: node host-test.mjs
import { keyCodeFor, pictureFor, scaleFor } from '../../host/web/snake-web.js';

let failed = 0;
const expect = (actual, expected, what) => {
  if (JSON.stringify(actual) === JSON.stringify(expected)) return;
  failed += 1;
  console.log(`FAILED ${what}: ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
};

for (const [code, expected] of [['Digit1', 1], ['Digit9', 9], ['Numpad5', 5], ['Digit0', 0], ['ArrowUp', -1],
  ['ArrowDown', -2], ['ArrowLeft', -3], ['ArrowRight', -4], ['Enter', -5], ['F1', -5], ['Backspace', -6],
  ['F2', -6], ['F3', -7], ['F4', -8], ['Escape', 0], ['KeyA', 0], ['Space', 0]])
  expect(keyCodeFor(code), expected, 'the key ' + code);

// 9:16, a multiple of 16 tall, as tall as the space allows in device pixels.
for (const [space, expected] of [
  [[1920, 1080, 1], [603, 1072]], // a desktop's window: its height decides
  [[390, 844, 3], [1170, 2080]], // a phone at density 3: its width decides, whole
  [[100, 100, 1], [180, 320]], // never smaller than 180 x 320
  [[20000, 20000, 1], [2304, 4096]], // nor taller than 4096
])
  expect(pictureFor(...space), expected, 'the picture for ' + space);

for (const [args, expected] of [
  [[450, 800, 1000, 1700, 1], { factor: 2, cssWidth: 900, cssHeight: 1600 }], // letterboxed at 2
  [[450, 800, 1000, 1599, 1], { factor: 1, cssWidth: 450, cssHeight: 800 }], // not 1.99
  [[450, 800, 500, 900, 2], { factor: 2, cssWidth: 450, cssHeight: 800 }], // two device pixels a CSS pixel
  [[450, 800, 225, 800, 1], { factor: 0.5, cssWidth: 225, cssHeight: 400 }], // shrunk to fit, not cut
])
  expect(scaleFor(...args), expected, 'the scale for ' + args);

console.log(failed ? `${failed} failed` : 'ok');
process.exit(failed ? 1 : 0);
