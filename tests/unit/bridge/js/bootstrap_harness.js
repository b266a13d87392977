// Runs the assembled bootstrap scripts in a minimal fake page and checks what a page observes.
// Usage: node bootstrap_harness.js <setup.json>, the setup written by page_scripts_test.cpp.
// Exits 0 when every check passes; prints each failure otherwise.
'use strict';

const assert = require('assert/strict');
const fs = require('fs');
const vm = require('vm');

const setup = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const failures = [];
let passed = 0;

async function check(name, body) {
  try {
    await body();
    passed += 1;
  } catch (error) {
    failures.push(`${setup.os}: ${name}\n${error.stack}`);
  }
}

// --- A fake page -----------------------------------------------------------------------------

class HTMLElement {
  constructor(tagName, attributes = {}, children = []) {
    this.tagName = tagName;
    this.attributes = attributes;
    this.parent = null;
    for (const child of children) child.parent = this;
    this.children = children;
  }
  getAttribute(name) {
    return Object.hasOwn(this.attributes, name) ? this.attributes[name] : null;
  }
}
// Not an HTML element: the drag-region walk passes over it.
class SVGElement {
  constructor() {
    this.parent = null;
  }
}

const never = () => new Promise(() => {});

function jsonResponse(value, outcome) {
  const headers = { 'Content-Type': 'application/json' };
  if (outcome) headers['Orvane-Response'] = outcome;
  return Promise.resolve(new Response(JSON.stringify(value), { headers }));
}

// The location object of a document at `url`, as far as the scripts read it.
function locationOf(url) {
  const { href, protocol, host } = new URL(url);
  return { href, protocol, host };
}

// Loads the relay (its own world) and then the bootstrap list into a fresh page.
function openPage({ fetch = never } = {}) {
  const window = new EventTarget();
  const documentListeners = {};
  const document = {
    addEventListener(type, listener) {
      (documentListeners[type] ||= []).push(listener);
    },
  };
  const page = { window, documentListeners, fetches: [], posted: [], warnings: [] };
  window.fetch = (url, init) => {
    page.fetches.push({ url, init, cmd: decodeURIComponent(url.slice('ipc://localhost/'.length)) });
    return fetch(url, init);
  };
  // The system's random numbers: a sequence, each value handed out once, recorded.
  let nextRandom = 1000;
  page.randoms = [];
  window.crypto = {
    getRandomValues: (array) => {
      for (let i = 0; i < array.length; i++) page.randoms.push((array[i] = nextRandom++));
      return array;
    },
  };
  page.errors = [];
  const console = {
    warn: (...args) => page.warnings.push(args),
    error: (...args) => page.errors.push(args),
    log() {},
  };

  const relayWindow = {
    addEventListener: window.addEventListener.bind(window),
    dispatchEvent: window.dispatchEvent.bind(window),
    location: locationOf(setup.url),
    webkit: {
      messageHandlers: { [setup.handlerName]: { postMessage: (text) => page.posted.push(text) } },
    },
    CustomEvent,
  };
  relayWindow.top = relayWindow;
  relayWindow.window = relayWindow;
  // The relay's world: its window is its global object, as a script world's is.
  const relayContext = vm.createContext(relayWindow);
  vm.runInContext(setup.relay, relayContext);
  page.runInRelayWorld = (code) => vm.runInContext(code, relayContext);

  const context = vm.createContext({
    window,
    document,
    location: locationOf(setup.url),
    console,
    EventTarget,
    Event,
    CustomEvent,
    HTMLElement,
    setInterval,
    clearInterval,
  });
  for (const script of setup.scripts) vm.runInContext(script, context);
  page.run = (code) => vm.runInContext(code, context);
  page.internals = window.__ORVANE_INTERNALS__;
  page.commands = () => page.fetches.map((f) => f.cmd);
  return page;
}

// Page objects come from the page's realm; compare their JSON forms.
const plain = (value) => JSON.parse(JSON.stringify(value));

function assertFixed(object, name) {
  const descriptor = Object.getOwnPropertyDescriptor(object, name);
  assert.ok(descriptor, `${name} is defined`);
  assert.deepEqual(
    [descriptor.writable, descriptor.enumerable, descriptor.configurable],
    [false, false, false],
    name,
  );
}

// --- Checks ------------------------------------------------------------------------------------

async function main() {
  await check('globals are fixed and hold their values', () => {
    const page = openPage();
    const { window, internals } = page;
    page.run('window.isOrvane = false; delete window.__ORVANE_INTERNALS__;');
    assert.equal(window.isOrvane, true);
    assertFixed(window, 'isOrvane');
    assertFixed(window, '__ORVANE_INTERNALS__');
    assertFixed(window, 'ipc');
    assertFixed(window, '__internal_unstable_listeners_function_id__');
    assertFixed(window, '__ORVANE_EVENT_PLUGIN_INTERNALS__');
    for (const name of ['postMessage', 'metadata', '__ORVANE_PATTERN__', 'ipc', 'convertFileSrc']) {
      assertFixed(internals, name);
    }
    for (const name of ['transformCallback', 'unregisterCallback', 'runCallback', 'callbacks']) {
      assertFixed(internals, name);
    }
    assertFixed(internals, 'invoke');
    for (const name of ['channelMessage', 'channelBytes', 'channelFetch', 'channelEnd']) {
      assertFixed(internals, name);
    }
    assertFixed(internals, 'registerListener');
    assertFixed(internals.plugins, 'path');
    assert.ok(Object.isFrozen(window.ipc) && Object.isFrozen(internals.ipc));
    assert.ok(Object.isExtensible(internals));
    assert.deepEqual(plain(internals.metadata), {
      currentWindow: { label: 'main' },
      currentWebview: { label: setup.webviewLabel },
    });
    assert.deepEqual(plain(internals.__ORVANE_PATTERN__), { pattern: 'brownfield' });
    assert.ok(Object.isFrozen(internals.__ORVANE_PATTERN__));
    assert.deepEqual(plain(internals.plugins.path), { sep: '/', delimiter: ':' });
    assert.equal(internals.convertFileSrc('/a b/c.png'), 'asset://localhost/%2Fa%20b%2Fc.png');
    assert.equal(internals.convertFileSrc('x', 'img'), 'img://localhost/x');
  });

  await check('invoke sends by fetch and settles from the response', async () => {
    const answers = [
      () => jsonResponse({ x: 1 }, 'ok'),
      () => jsonResponse('refused', 'error'),
      () => Promise.resolve(new Response('bad request', { headers: { 'Content-Type': 'text/plain' } })),
    ];
    const page = openPage({ fetch: () => (answers.shift() || never)() });
    const { internals } = page;
    const payload = page.run("({ m: new Map([['k', new Uint8Array([1, 2])]]) })");
    const headers = { 'X-Extra': 'v', 'orvane-callback': 'forged', 'Content-Type': 'text/x' };
    assert.deepEqual(await internals.invoke('plugin:window|inner_size', payload, { headers }), {
      x: 1,
    });
    const [{ url, init }] = page.fetches;
    assert.equal(url, 'ipc://localhost/plugin%3Awindow%7Cinner_size');
    assert.equal(init.method, 'POST');
    assert.equal(init.body, '{"m":{"k":[1,2]}}');
    assert.deepEqual(Object.keys(init.headers).sort(), [
      'Content-Type',
      'Orvane-Callback',
      'Orvane-Error',
      'Orvane-Invoke-Key',
      'X-Extra',
    ]);
    assert.equal(init.headers['Content-Type'], 'application/json');
    assert.equal(init.headers['Orvane-Invoke-Key'], setup.invokeKey);
    assert.match(init.headers['Orvane-Callback'], /^\d+$/);
    assert.equal(internals.callbacks.size, 0);

    await assert.rejects(internals.invoke('plugin:app|version'), (e) => e === 'refused');
    await assert.rejects(internals.invoke('plugin:app|name'), (e) => e === 'bad request');
    assert.equal(internals.callbacks.size, 0);

    // The content type up to its first comma decides how the body is read.
    const commaAnswer = new Response('[5]', {
      headers: { 'Content-Type': 'application/json, text/plain', 'Orvane-Response': 'ok' },
    });
    answers.push(() => Promise.resolve(commaAnswer));
    assert.deepEqual(plain(await internals.invoke('plugin:app|name')), [5]);

    const bytes = page.run('new Uint8Array([7])');
    internals.invoke('plugin:image|new', bytes);
    assert.equal(page.fetches[4].init.body, bytes);
    assert.equal(page.fetches[4].init.headers['Content-Type'], 'application/octet-stream');
  });

  await check('a failed fetch falls back to the message bridge for good', async () => {
    const page = openPage({ fetch: () => Promise.reject(new TypeError('Load failed')) });
    const { internals } = page;
    const first = internals.invoke('plugin:event|emit', page.run('({ b: new Uint8Array([1, 2]) })'), {
      headers: { 'X-A': '1' },
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.equal(page.fetches.length, 1);
    assert.equal(page.posted.length, 1);
    assert.equal(
      page.warnings[0][0],
      'IPC custom protocol failed, Orvane will now use the postMessage interface instead',
    );
    const relayed = page.posted[0];
    assert.equal(typeof relayed, 'string');
    assert.ok(relayed.startsWith(setup.url + setup.relaySeparator));
    const message = JSON.parse(relayed.slice(setup.url.length + setup.relaySeparator.length));
    assert.deepEqual(Object.keys(message), [
      'cmd',
      'callback',
      'error',
      'options',
      'payload',
      '__ORVANE_INVOKE_KEY__',
    ]);
    assert.equal(message.cmd, 'plugin:event|emit');
    assert.deepEqual(message.options, { headers: { 'X-A': '1' }, customProtocolIpcBlocked: true });
    assert.deepEqual(message.payload, { b: [1, 2] });
    assert.equal(message.__ORVANE_INVOKE_KEY__, setup.invokeKey);
    internals.runCallback(message.callback, 'done');
    assert.equal(await first, 'done');

    internals.invoke('plugin:event|emit', {});
    assert.equal(page.fetches.length, 1, 'no second fetch');
    assert.equal(page.posted.length, 2);
  });

  await check('a body that cannot be read falls back as a failed fetch does', async () => {
    const page = openPage({
      fetch: () =>
        Promise.resolve(
          new Response('{not json', {
            headers: { 'Content-Type': 'application/json', 'Orvane-Response': 'ok' },
          }),
        ),
    });
    const { internals } = page;
    const call = internals.invoke('plugin:app|version', { a: 1 });
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.equal(page.fetches.length, 1);
    assert.equal(page.posted.length, 1);
    assert.equal(page.warnings.length, 1);
    assert.equal(
      page.warnings[0][0],
      'IPC custom protocol failed, Orvane will now use the postMessage interface instead',
    );
    const message = JSON.parse(page.posted[0].slice(setup.url.length + setup.relaySeparator.length));
    assert.deepEqual([message.cmd, message.payload], ['plugin:app|version', { a: 1 }]);
    internals.runCallback(message.error, 'refused');
    await assert.rejects(call, (e) => e === 'refused');
    assert.equal(internals.callbacks.size, 0);
  });

  await check('every command goes to its own URL, however many a page names', async () => {
    const page = openPage({ fetch: () => jsonResponse(null, 'ok') });
    const names = Array.from({ length: 300 }, (_, k) => `plugin:p${k % 150}|c ${k}/ü`);
    const again = ['plugin:app|version', ...names, 'plugin:app|version', ...names.slice(0, 5)];
    await Promise.all(again.map((name) => page.internals.invoke(name)));
    assert.deepEqual(
      page.fetches.map((f) => f.url),
      again.map((name) => 'ipc://localhost/' + encodeURIComponent(name)),
    );
    assert.deepEqual(page.commands(), again);

    // A name that is not a string is converted once a call, whatever it gave before.
    let turn = 0;
    const named = { toString: () => `plugin:app|turn ${turn++}` };
    await page.internals.invoke(named);
    await page.internals.invoke(named);
    assert.deepEqual(page.commands().slice(-2), ['plugin:app|turn 0', 'plugin:app|turn 1']);
  });

  await check('posted texts are hidden from the page, and only texts are relayed', () => {
    const page = openPage();
    const seen = [];
    page.window.addEventListener(setup.relayEvent, (e) => seen.push(e.detail), true);
    page.window.addEventListener(setup.relayEvent, (e) => seen.push(e.detail));
    page.window.ipc.postMessage('{"hello":1}');
    page.window.ipc.postMessage({ not: 'text' });
    page.run(`window.dispatchEvent(new CustomEvent(${JSON.stringify(setup.relayEvent)},
        { detail: ' \\n{"direct":1}\\t' }));`);
    assert.deepEqual(seen, []);
    const head = setup.url + setup.relaySeparator;
    assert.deepEqual(page.posted, [head + '{"hello":1}', head + ' \n{"direct":1}\t']);
  });

  await check('a text that cannot be a call is not relayed, only reported', () => {
    const page = openPage();
    const texts = ['hello', '[1]', '{', '}', ' { ', '', '"{}"', '{}x', 'x{}'];
    const seen = [];
    page.window.addEventListener(setup.refusedEvent, (e) => seen.push(e.detail), true);
    for (const text of texts) page.window.ipc.postMessage(text);
    page.window.ipc.postMessage('{}');
    const head = setup.url + setup.relaySeparator;
    assert.deepEqual(page.posted, [head + '{}']);
    assert.deepEqual(page.errors, texts.map(() => [setup.notAnObjectText]));
    assert.deepEqual(seen, [], 'the refusal is not seen by page listeners');
  });

  await check('a text longer than the host reads is not relayed, only reported', () => {
    const page = openPage();
    const longest = '{' + 'x'.repeat(setup.maxPayloadBytes - 2) + '}';
    page.window.ipc.postMessage(longest);
    page.window.ipc.postMessage(longest + 'x');
    const head = setup.url + setup.relaySeparator;
    assert.equal(page.posted.length, 1);
    assert.equal(page.posted[0].length, head.length + setup.maxPayloadBytes);
    assert.equal(page.posted[0], head + longest);
    assert.deepEqual(page.errors, [[setup.tooLargeText]]);
  });

  await check("a refusal is reported with the page's console.error of the moment", () => {
    const page = openPage();
    const replaced = [];
    page.run('console.error = (m) => window.replacedErrors.push(m);');
    page.window.replacedErrors = replaced;
    page.window.ipc.postMessage('not an object');
    assert.deepEqual(replaced, [setup.notAnObjectText]);
    assert.deepEqual(page.errors, []);
  });

  await check('nothing but binary data, arrays and JSON text is ever sent as a body', async () => {
    const page = openPage();
    // A page that disguises an object as binary data, or replaces the built-ins the encoder uses.
    page.run(`
      const fake = Object.setPrototypeOf({ size: 1 }, ArrayBuffer.prototype);
      ArrayBuffer.isView = () => true;
      Array.isArray = () => true;
      JSON.stringify = () => fake;
      window.__fake = fake;`);
    page.internals.invoke('plugin:event|emit', page.run('window.__fake'));
    page.internals.invoke('plugin:event|emit', page.run('new Uint8Array([7])'));
    const [disguised, binary] = page.fetches.map((f) => f.init);
    assert.equal(typeof disguised.body, 'string');
    assert.equal(disguised.headers['Content-Type'], 'application/json');
    assert.equal(binary.headers['Content-Type'], 'application/octet-stream');
    assert.deepEqual(Array.from(binary.body), [7]);
  });

  await check('host events reach the listed listeners with one shared event object', () => {
    const page = openPage();
    const { window, internals } = page;
    page.run(setup.deliver); // no registry yet: nothing happens
    for (const script of setup.register) page.run(script);

    const registry = window.__internal_unstable_listeners_object_id__;
    assert.equal(Object.getPrototypeOf(registry), null);
    assert.equal(Object.getPrototypeOf(registry['my-event']), null);
    assertFixed(window, '__internal_unstable_listeners_object_id__');
    assertFixed(registry, 'my-event');
    const entry = Object.getOwnPropertyDescriptor(registry['my-event'], '3');
    assert.deepEqual([entry.writable, entry.configurable], [false, true]);
    assert.deepEqual(plain(entry.value), { target: { kind: 'Any' }, handlerId: 77 });
    assert.deepEqual(plain(registry['my-event'][4].target), { kind: 'Window', label: 'main' });

    const calls = [];
    internals.callbacks.set(77, (event) => calls.push([77, event, event.id]));
    internals.callbacks.set(78, (event) => calls.push([78, event, event.id]));
    page.run(setup.deliver);
    page.run(setup.deliverOther);
    assert.deepEqual(
      calls.map(([handler, , id]) => [handler, id]),
      [
        [77, 3],
        [78, 4],
      ],
    );
    assert.equal(calls[0][1], calls[1][1]);
    assert.deepEqual(plain(calls[0][1]), { event: 'my-event', payload: { a: [1] }, id: 4 });

    window.__ORVANE_EVENT_PLUGIN_INTERNALS__.unregisterListener('my-event', 3);
    window.__ORVANE_EVENT_PLUGIN_INTERNALS__.unregisterListener('missing', 3);
    assert.equal(internals.callbacks.has(77), false);
    assert.equal(internals.callbacks.has(78), true);
    assert.ok(registry['my-event'][3], 'the entry stays');
  });

  await check('host events reach only documents of the origin their listeners came from', () => {
    // A document that defines the event receiver itself, as a page of any origin can.
    const documentAt = (url) => {
      const calls = [];
      const window = {};
      window.__internal_unstable_listeners_function_id__ = (event, ids) => calls.push([event, ids]);
      const context = vm.createContext({ window, location: locationOf(url) });
      return { run: (code) => vm.runInContext(code, context), calls };
    };
    for (const url of [
      'https://other.example/page',
      'https://product.example:8443/page',
      'http://product.example/page',
      'https://sub.product.example/page',
      setup.localUrl,
    ]) {
      const page = documentAt(url);
      page.run(setup.deliver);
      assert.deepEqual(page.calls, [], url);
    }
    const same = documentAt('https://product.example/elsewhere#x');
    same.run(setup.deliver);
    assert.deepEqual(plain(same.calls), [[{ event: 'my-event', payload: { a: [1] } }, [3, 4, 9]]]);

    // The program's own scheme: the origin the host records is the one the page reads.
    const local = documentAt(setup.localUrl);
    local.run(setup.deliverLocal);
    assert.deepEqual(plain(local.calls), [[{ event: 'my-event', payload: 7 }, [5]]]);
    const remote = documentAt('https://other.example/');
    remote.run(setup.deliverLocal);
    assert.deepEqual(remote.calls, []);
  });

  await check('channel messages reach their callback in order, whatever page script replaced', async () => {
    const page = openPage({ fetch: () => jsonResponse({ big: true }, 'ok') });
    const { internals } = page;
    // Built-ins the channel functions take before page script runs.
    page.run(`
      Uint8Array = function () { throw new Error('page Uint8Array'); };
      Promise.prototype.then = function () { throw new Error('page then'); };
      Object.defineProperty(Object.getPrototypeOf(Int8Array.prototype), 'buffer', {
        get() { throw new Error('page buffer'); },
      });`);
    const seen = [];
    let settle;
    const done = new Promise((resolve) => (settle = resolve));
    internals.callbacks.set(21, (value) => {
      seen.push(value);
      if (seen.length === 4) settle();
    });
    for (const script of setup.channel) page.run(script);
    await done;
    // The fetched message arrives once its fetch is answered: after the end marker here.
    const [message, bytes] = seen;
    const end = seen.find((value) => value.end);
    const fetched = seen.find((value) => value.index === 2);
    // The message is the script literal the host wrote: "__proto__" names its prototype.
    assert.deepEqual([message.index, message.message.s, message.message.n], [0, "it's", 1]);
    assert.equal(Object.keys(message.message).length, 1);
    assert.equal(Object.prototype.toString.call(bytes.message), '[object ArrayBuffer]');
    assert.equal(bytes.index, 1);
    assert.deepEqual(Array.prototype.slice.call(new Int8Array(bytes.message)), [0, 7, -1]);
    assert.deepEqual([plain(fetched.message), fetched.index], [{ big: true }, 2]);
    assert.deepEqual(plain(end), { end: true, index: 3 });
    assert.deepEqual(page.commands(), [setup.channelFetchCommand]);
    assert.equal(page.fetches[0].init.headers['Orvane-Channel-Id'], '0');
    assert.deepEqual(page.errors, []);
  });

  await check('callbacks: once, reuse and unknown ids', () => {
    const { internals, warnings } = openPage();
    const seen = [];
    const once = internals.transformCallback((d) => (seen.push(d), 'r'), true);
    const many = internals.transformCallback((d) => seen.push(d));
    assert.equal(internals.runCallback(once, 1), 'r');
    internals.runCallback(once, 2);
    internals.runCallback(many, 3);
    internals.runCallback(many, 4);
    assert.deepEqual(seen, [1, 3, 4]);
    assert.equal(warnings.length, 1);
    assert.match(warnings[0][0], new RegExp(`${once}.*reloaded`));
  });

  await check('callback ids are the system random numbers, each used once', async () => {
    const page = openPage({ fetch: () => jsonResponse(1, 'ok') });
    const { internals } = page;
    const ids = [];
    for (let i = 0; i < 150; i++) ids.push(internals.transformCallback(() => {}));
    const pending = [];
    for (let i = 0; i < 100; i++) pending.push(internals.invoke('plugin:app|version'));
    for (const f of page.fetches) {
      ids.push(Number(f.init.headers['Orvane-Callback']), Number(f.init.headers['Orvane-Error']));
    }
    assert.equal(new Set(ids).size, 350, 'no id given twice');
    const drawn = new Set(page.randoms);
    assert.ok(
      ids.every((id) => drawn.has(id)),
      'every id was drawn',
    );
    assert.equal(internals.callbacks.size, 350);
    await Promise.all(pending);
    assert.equal(internals.callbacks.size, 150);
  });

  await check('an answer of the message transport runs its callback with the value', () => {
    const page = openPage();
    const { internals } = page;
    const answer = page.run(
      `(function (${setup.answerArguments.join(', ')}) { ${setup.answerBody} })`,
    );
    const seen = [];
    const id = internals.transformCallback((value) => seen.push(value), true);
    const large = JSON.stringify({ list: Array.from({ length: 5000 }, (_, i) => [i, "it's \\"]) });
    const texts = [
      '{"a":[1,2.5,-0,null,true],"b":"x\\u2028y"}',
      '"\\ud800 lone"',
      '12345678901234567890',
      large,
      '{"__proto__":{"x":1}}',
    ];
    for (const text of texts) {
      internals.callbacks.set(id, (value) => seen.push(value));
      assert.equal(answer(id, text), undefined);
    }
    assert.equal(seen.length, texts.length);
    // The value the callback script gave for the same text (a literal, or JSON.parse when large).
    for (let i = 0; i < 4; i++) assert.deepEqual(plain(seen[i]), plain(page.run(`(${texts[i]})`)));
    assert.ok(Object.is(seen[0].a[2], -0));
    assert.equal(seen[1], '\ud800 lone');
    // An own member named "__proto__", as JSON.parse reads it.
    assert.deepEqual(Object.keys(seen[4]), ['__proto__']);
    assert.equal(Object.getPrototypeOf(seen[4]), page.run('Object.prototype'));
    assert.equal(seen[4].x, undefined);

    answer(4242, '1');
    assert.match(page.warnings[0][0], /callback 4242 not found/);
  });

  await check('an answer script runs its callback with the value, in its origin only', () => {
    const page = openPage();
    const { internals } = page;
    const seen = [];
    let heardByPage = 0;
    page.window.addEventListener(setup.answerEvent, () => (heardByPage += 1));
    for (const script of setup.answerScripts) {
      internals.callbacks.set(setup.answerId, (value) => seen.push(value));
      assert.equal(page.runInRelayWorld(script), undefined);
    }
    assert.equal(seen.length, setup.answerTexts.length);
    // The value the page's callback script gave for the same text, a script literal.
    setup.answerTexts.forEach((text, i) =>
      assert.deepEqual(plain(seen[i]), plain(page.run(`(${text})`))),
    );
    assert.ok(Object.is(seen[0].a[2], -0));
    assert.equal(seen[1], '\ud800 lone');
    assert.equal(heardByPage, 0);
    // A document of another origin: the function does nothing, the page hears nothing.
    assert.equal(page.runInRelayWorld(setup.foreignAnswer), undefined);
    assert.equal(seen.length, setup.answerTexts.length);
    assert.equal(page.warnings.length, 0);
    assert.equal(heardByPage, 0);
    // The function is this world's alone: the page's window has no such name.
    assert.equal(page.run(`typeof ${setup.answerFunction}`), 'undefined');
  });

  await check('window.print goes through the host', () => {
    const page = openPage();
    const result = page.window.print();
    assert.equal(typeof result.then, 'function');
    assert.deepEqual(page.commands(), ['plugin:webview|print']);
  });

  await check('drag regions', () => {
    const el = (tag, attributes, children) => new HTMLElement(tag, attributes, children);
    const drag = (value, children = [], tag = 'DIV') =>
      el(tag, { 'data-orvane-drag-region': value }, children);
    const ids = {};
    const named = (id, element) => ((ids[id] = element), element);
    el('BODY', {}, [
      drag('deep', [
        named('button', el('BUTTON')),
        named('deepButton', drag('deep', [], 'BUTTON')),
        named('plain', el('DIV')),
        drag('false', [named('insideFalse', el('SPAN'))]),
        drag('other', [named('insideOther', el('SPAN'))]),
        named('editableFalse', el('DIV', { contenteditable: 'false' })),
        named('editable', el('DIV', { contenteditable: '' })),
        named('tabMinusOne', el('DIV', { tabindex: '-1' })),
        named('tabZero', el('DIV', { tabindex: '0' })),
        named('roleButton', el('DIV', { role: 'button' })),
        named('roleNote', el('DIV', { role: 'note' })),
        named('link', el('a')),
        named('svg', new SVGElement()),
      ]),
      named('shallow', drag('', [named('shallowChild', el('SPAN'))])),
      named('shallowTrue', drag('true')),
      named('undecided', el('DIV')),
    ]);

    const page = openPage();
    const mouse = (type, target, { button = 0, detail = 1, x = 5, y = 6 } = {}) => {
      const path = [];
      for (let node = target; node; node = node.parent) path.push(node);
      const event = {
        type,
        target,
        button,
        detail,
        clientX: x,
        clientY: y,
        composedPath: () => [...path, 'document', 'window'],
        preventDefault() {
          this.prevented = true;
        },
        stopImmediatePropagation() {
          this.stopped = true;
        },
      };
      for (const listener of page.documentListeners[type] || []) listener(event);
      return event;
    };
    const pressed = (target, options) => {
      const before = page.fetches.length;
      const event = mouse('mousedown', target, options);
      return {
        commands: page.commands().slice(before),
        prevented: !!event.prevented,
        stopped: !!event.stopped,
      };
    };

    const dragging = { commands: ['plugin:window|start_dragging'], prevented: true, stopped: true };
    const ignored = { commands: [], prevented: false, stopped: false };
    const single = [
      ['button', ignored],
      ['deepButton', dragging],
      ['plain', dragging],
      ['insideFalse', ignored],
      ['insideOther', dragging],
      ['editableFalse', dragging],
      ['editable', ignored],
      ['tabMinusOne', dragging],
      ['tabZero', ignored],
      ['roleButton', ignored],
      ['roleNote', dragging],
      ['link', ignored],
      ['svg', dragging],
      ['shallow', dragging],
      ['shallowChild', ignored],
      ['shallowTrue', dragging],
      ['undecided', ignored],
    ];
    for (const [id, expected] of single) assert.deepEqual(pressed(ids[id]), expected, id);
    assert.deepEqual(pressed(ids.plain, { button: 2 }), ignored, 'right button');
    assert.deepEqual(pressed(ids.plain, { detail: 3 }), ignored, 'triple click');

    const toggle = 'plugin:window|internal_toggle_maximize';
    const second = pressed(ids.plain, { detail: 2, x: 10, y: 20 });
    const releases = () => {
      const before = page.fetches.length;
      mouse('mouseup', ids.plain, { detail: 2, x: 11, y: 20 });
      mouse('mouseup', ids.button, { detail: 2, x: 10, y: 20 });
      mouse('mouseup', ids.plain, { detail: 1, x: 10, y: 20 });
      mouse('mouseup', ids.plain, { detail: 2, x: 10, y: 20 });
      return page.commands().slice(before);
    };
    if (setup.os === 'macos') {
      assert.deepEqual(second, ignored, 'second press waits for the release');
      assert.deepEqual(releases(), [toggle], 'only an unmoved release on a region toggles');
    } else {
      assert.deepEqual(second, { commands: [toggle], prevented: true, stopped: true });
      assert.deepEqual(releases(), [], 'releases do nothing');
    }
  });

  await check('zoom hotkeys', () => {
    const page = openPage();
    const modifier = setup.os === 'macos' ? 'metaKey' : 'ctrlKey';
    const other = setup.os === 'macos' ? 'ctrlKey' : 'metaKey';
    const levels = () => page.fetches.map((f) => JSON.parse(f.init.body).value);
    const key = (k, held = modifier) => {
      const event = new Event('keydown');
      Object.assign(event, { key: k, [held]: true });
      page.window.dispatchEvent(event);
    };
    const wheel = (deltaY, ctrlKey) => {
      const event = new Event('mousewheel', { cancelable: true });
      Object.assign(event, { deltaY, ctrlKey });
      page.window.dispatchEvent(event);
      return event.defaultPrevented;
    };

    key('=');
    key('+');
    key('0');
    key('a');
    key('=', other);
    assert.deepEqual(levels(), [1.2, 1.4, 1]);
    assert.ok(page.commands().every((c) => c === 'plugin:webview|set_webview_zoom'));

    for (let i = 0; i < 8; i++) key('-');
    assert.deepEqual(levels().slice(3), [0.8, 0.6, 0.4, 0.2, 0.2, 0.2, 0.2, 0.2]);
    for (let i = 0; i < 60; i++) key('=');
    const up = levels().slice(11);
    assert.equal(up[up.length - 1], 10);
    assert.equal(Math.max(...up), 10);
    assert.equal(up[3], 1);

    key('0');
    assert.equal(wheel(-1, true), true);
    assert.equal(wheel(3, true), true);
    assert.equal(wheel(-1, false), false);
    assert.deepEqual(levels().slice(-3), [1, 1.2, 1]);
  });

  if (failures.length) {
    console.error(failures.join('\n\n'));
    process.exit(1);
  }
  console.log(`${setup.os}: ${passed} checks passed`);
}

main();
