// Page-side cost of one event delivery to N listeners and of one channel message, in node: the
// scripts the host built before the page functions (their texts are kept here) against the calls
// of the page functions it evaluates now. Run: node bench/page/page_calls.js src/bridge/scripts
const fs = require('fs');
const vm = require('vm');
const dir = process.argv[2];
const read = (n) => fs.readFileSync(`${dir}/${n}.js`, 'utf8');
const init = read('init')
  .replace('__RAW_freeze_prototype__', '')
  .replace('__TEMPLATE_channel_fetch_command__', '"plugin:__ORVANE_CHANNEL__|fetch"');
const window = {};
const ctx = vm.createContext({ window, location: { protocol: 'orvane:', host: 'localhost' }, console });
vm.runInContext(read('internals_bootstrap'), ctx);
vm.runInContext(init, ctx);
vm.runInContext('(function () { ' + read('event') + '\n })();', ctx);
const internals = window.__ORVANE_INTERNALS__;
const origin = 'orvane://localhost';
const oldRegister = (name, id, handler) =>
  "(function () { const key = '__internal_unstable_listeners_object_id__'; " +
  'if (window[key] === undefined) Object.defineProperty(window, key, { value: Object.create(null) }); ' +
  `const registry = window[key]; if (registry['${name}'] === undefined) ` +
  `Object.defineProperty(registry, '${name}', { value: Object.create(null) }); ` +
  `Object.defineProperty(registry['${name}'], '${id}', { value: { target: {"kind":"Any"}, handlerId: ${handler} }, configurable: true }); })()`;
const payload = '{"x":10,"y":20,"label":"main"}';
const oldDeliver = (name, ids) =>
  "(function () { const origin = location.protocol + '//' + location.host; let ids; " +
  `if (origin === ${JSON.stringify(origin)}) ids = [${ids.join(',')}]; else return; ` +
  "const fn = window['__internal_unstable_listeners_function_id__']; " +
  `fn && fn({event: '${name}', payload: ${payload}}, ids) })()`;
const newDeliver = (name, ids) =>
  `if (location.protocol + '//' + location.host === ${JSON.stringify(origin)}) {` +
  `window.__internal_unstable_listeners_function_id__?.({"event":${JSON.stringify(name)},"payload":${payload}}, [${ids.join(',')}])\n}`;
let hits = 0;
internals.callbacks.set(1, () => hits++);
function time(label, scripts, rounds) {
  // Every script text differs (as the host's do, by payload or index): each is compiled.
  for (let i = 0; i < 200; i++) vm.runInContext(scripts(i), ctx);
  const start = process.hrtime.bigint();
  for (let i = 0; i < rounds; i++) vm.runInContext(scripts(i), ctx);
  const ns = Number(process.hrtime.bigint() - start) / rounds;
  console.log(`${label.padEnd(44)} ${(ns / 1000).toFixed(2)} us`);
}
for (const n of [1, 100, 1000]) {
  const name = 'tick' + n;
  const ids = [];
  for (let id = 0; id < n; id++) {
    vm.runInContext(oldRegister(name, id, 1), ctx);
    ids.push(id);
  }
  time(`event to ${n} listeners, built script`, (i) => oldDeliver(name, ids).replace('"x":10', `"x":${i}`), 2000);
  time(`event to ${n} listeners, page function`, (i) => newDeliver(name, ids).replace('"x":10', `"x":${i}`), 2000);
}
const message = '{"event":"Progress","data":{"chunkLength":4096,"total":1048576}}';
time('channel message, built script', (i) => `window.__ORVANE_INTERNALS__.runCallback(1, { message: ${message}, index: ${i} })`, 20000);
time('channel message, page function', (i) => `window.__ORVANE_INTERNALS__.channelMessage(1, ${message}, ${i})`, 20000);
const bytes = JSON.stringify(Array.from({ length: 512 }, () => 165));
time('channel 512 bytes, built script', (i) => `window.__ORVANE_INTERNALS__.runCallback(1, { message: new Uint8Array(${bytes}).buffer, index: ${i} })`, 5000);
time('channel 512 bytes, page function', (i) => `window.__ORVANE_INTERNALS__.channelBytes(1, ${bytes}, ${i})`, 5000);
if (hits === 0) throw new Error('nothing delivered');
