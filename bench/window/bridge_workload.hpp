// The page-side workload of the bridge benchmark, the same script for the raw program and the
// product. It calls `call(kind, payload)`, `callMessage(payload)`, `emitMany(n)` and
// `sendImageBody(body)`, which each program defines first, and returns "name=value" lines.
#pragma once

#include <string>

namespace kq::bench {

// "[1,1,...]" of exactly `size` bytes (at least 4).
inline std::string json_of_size(std::size_t size) {
  if (size < 4) size = 4;
  std::string out = size % 2 == 1 ? "[1" : "[10";
  while (out.size() + 1 < size) out += ",1";
  return out + "]";
}

// The raw program's primitives: a POST to its echo scheme with the three headers of a bridge call,
// and a round trip through a plain message handler answered by evaluating script; then the same
// round trip answered through one fixed function, answered by a script that differs on every
// call (also inside the product's check of the document's origin, and the same script inside
// that check), answered through the
// message's reply, and posted through a relay in a script world of its
// own (kRawRelay). `sendImageBody` carries image|new's JSON body to the host and back.
// `headedCall` is the trivial call answered as a bridge must: the echo first takes the request's
// headers out of WebKit (where a bridge finds its key) and answers with a bridge's status and four
// headers. `hostCpu()` gives [main thread, whole process, web processes] CPU microseconds so far.
inline constexpr const char* kRawBridge = R"(
  const headers = {'Content-Type': 'application/json', 'Orvane-Callback': '1', 'Orvane-Error': '2',
                   'Orvane-Invoke-Key': '00000000000000000000'};
  const call = async (kind, payload) => {
    const body = payload instanceof Uint8Array ? payload : JSON.stringify(payload);
    const r = await fetch('ipc://localhost/' + kind, {method: 'POST', headers, body});
    return payload instanceof Uint8Array ? r.arrayBuffer() : r.json();
  };
  const headedCall = () => call('headed', {});
  const hostCpu = () => call('cpu', {});
  const pending = [];
  window.rawAnswer = (v) => pending.shift()(v);
  const post = (send) => (payload) => new Promise((resolve) => {
    pending.push(resolve);
    send(JSON.stringify(payload));
  });
  const handlers = window.webkit.messageHandlers;
  const callMessage = post((text) => handlers.raw.postMessage(text));
  const callMessageVariants = {
    function: post((text) => handlers.rawFunction.postMessage(text)),
    reply: async (payload) => JSON.parse(await handlers.rawReply.postMessage(JSON.stringify(payload))),
    new_script: post((text) => handlers.rawNewScript.postMessage(text)),
    guarded: post((text) => handlers.rawGuarded.postMessage(text)),
    guarded_same: post((text) => handlers.rawGuardedSame.postMessage(text)),
    relayed: post((text) => window.dispatchEvent(new CustomEvent('raw-relay', {detail: text}))),
    relayed_guarded: post((text) =>
        window.dispatchEvent(new CustomEvent('raw-relay-guarded', {detail: text}))),
    jsonp: post((text) => handlers.rawJsonp.postMessage(text)),
    relayed_jsonp: post((text) =>
        window.dispatchEvent(new CustomEvent('raw-relay-jsonp', {detail: text}))),
    relayed_cached: post((text) =>
        window.dispatchEvent(new CustomEvent('raw-relay-cached', {detail: text}))),
    relayed_reply: post((text) =>
        window.dispatchEvent(new CustomEvent('raw-relay-reply', {detail: text}))),
  };
  window.rawAnswerJsonp = (answer) => pending.shift()(answer[1]);
  window.addEventListener('raw-answer-jsonp', (event) => {
    event.stopImmediatePropagation();
    pending.shift()(event.detail);
  }, true);
  // The relay's answer to relayed_reply: the message's reply, handed back by an event.
  window.addEventListener('raw-answer', (event) => {
    event.stopImmediatePropagation();
    window.rawAnswer(JSON.parse(event.detail));
  }, true);
  const emitMany = null;
  const bareFetch = null;
  // The raw counterpart of image|new's host share: the same body carried to the host, which
  // answers a number.
  const sendImageBody = async (body) =>
      (await fetch('ipc://localhost/sink', {method: 'POST', headers, body})).json();
)";

// The raw program's relay, run at document start in its own script world.
inline constexpr const char* kRawRelay = R"(
  const doc = document;
  window.addEventListener('raw-relay', (event) => {
    event.stopImmediatePropagation();
    window.webkit.messageHandlers.rawRelayed.postMessage(event.detail);
  }, true);
  window.addEventListener('raw-relay-guarded', (event) => {
    event.stopImmediatePropagation();
    window.webkit.messageHandlers.rawRelayedGuarded.postMessage(event.detail);
  }, true);
  window.addEventListener('raw-relay-jsonp', (event) => {
    event.stopImmediatePropagation();
    window.webkit.messageHandlers.rawRelayedJsonp.postMessage(event.detail);
  }, true);
  window.rawRelayAnswer = (answer) => {
    if (window.document === doc)
      window.dispatchEvent(new CustomEvent('raw-answer-jsonp', {detail: answer[1]}));
  };
  // The same relay with its handler taken once, at document start.
  const cached = window.webkit.messageHandlers.rawRelayed;
  window.addEventListener('raw-relay-cached', (event) => {
    event.stopImmediatePropagation();
    cached.postMessage(event.detail);
  }, true);
  // Answered through the message's reply, which this world hands back to the page's by an event,
  // only while the document that posted is still the frame's.
  const answered = (text) => {
    if (window.document === doc) window.dispatchEvent(new CustomEvent('raw-answer', {detail: text}));
  };
  window.addEventListener('raw-relay-reply', (event) => {
    event.stopImmediatePropagation();
    window.webkit.messageHandlers.rawRelayReply.postMessage(event.detail).then(answered);
  }, true);
)";

// The product's trivial call as a bare fetch of the `ipc` scheme, without the page bridge's script,
// to tell the host's and WebKit's share from the script's. `key` is the process's invoke key.
// `hostCpu()` gives [main thread, whole process, web processes] CPU microseconds so far
// (bench|cpu).
inline constexpr const char* kProductBareFetch = R"(
  const bare = {'Content-Type': 'application/json', 'Orvane-Callback': '1', 'Orvane-Error': '2',
                'Orvane-Invoke-Key': key};
  const bareFetch = () =>
      fetch('ipc://localhost/plugin%3Aapp%7Cversion', {method: 'POST', headers: bare, body: '{}'});
  const headedCall = null;
  const hostCpu = () => window.__ORVANE_INTERNALS__.invoke('plugin:bench|cpu');
)";

// The product's primitives, through the page bridge (after kProductBareFetch).
inline constexpr const char* kProductBridge = R"(
  const i = window.__ORVANE_INTERNALS__;
  const call = (kind, payload) =>
      kind === 'trivial' ? i.invoke('plugin:app|version')
    : kind === 'bytes' ? i.invoke('plugin:bench|echo', payload)
    : i.invoke('plugin:bench|json', payload);
  const callMessage = null;
  const callMessageVariants = {};
  const sendImageBody = null;
  const emitMany = async (n) => {
    let seen = 0, done;
    const all = new Promise((r) => { done = r; });
    for (let k = 0; k < n; k++)
      await i.invoke('plugin:event|listen', {event: 'bench', target: {kind: 'Any'},
                     handler: i.transformCallback(() => { if (++seen === n) done(); })});
    const t0 = performance.now();
    await i.invoke('plugin:event|emit', {event: 'bench', payload: {x: 1}});
    await all;
    return performance.now() - t0;
  };
)";

// The workloads' timer: `time(name, size, f, warm)` awaits `f` `warm` times (20 unless given) to
// warm up, then in five chunks of `size` calls, and adds "<name>_ms=<the median chunk's mean>" to
// `out`: a chunk that a collection or a frame happened to slow down does not move the figure. The
// page's clock counts whole milliseconds, so a chunk should last a few hundred of them.
// `inFlight(name, f)` keeps 16 calls of `f` in flight in five rounds of 1600 calls and adds
// "<name>_calls_per_s=<the median round's rate>", and the host's CPU a call over all rounds:
// "<name>_host_main_us" on its main thread, "<name>_host_us" on all its threads.
inline constexpr const char* kTimer = R"(
  const out = [];
  // The CPU a call between two hostCpu() readings of `calls` calls: the host's main thread, the
  // host on all its threads, its web content processes.
  const cpuPerCall = (name, [main0, all0, web0], [main1, all1, web1], calls) => [
    name + '_host_main_us=' + ((main1 - main0) / calls).toFixed(2),
    name + '_host_us=' + ((all1 - all0) / calls).toFixed(2),
    name + '_web_us=' + ((web1 - web0) / calls).toFixed(2)];
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const time = async (name, size, f, warm = 20) => {
    for (let k = 0; k < warm; k++) await f();
    const means = [];
    const cpu0 = await hostCpu();
    for (let c = 0; c < 5; c++) {
      const t0 = performance.now();
      for (let k = 0; k < size; k++) await f();
      means.push((performance.now() - t0) / size);
    }
    const cpu1 = await hostCpu();
    out.push(name + '_ms=' + median(means).toFixed(4));
    out.push(...cpuPerCall(name, cpu0, cpu1, 5 * size));
  };
  const inFlight = async (name, f) => {
    const rates = [];
    const cpu0 = await hostCpu();
    for (let round = 0; round < 5; round++) {
      const t0 = performance.now();
      let next = 0;
      const worker = async () => { while (next++ < 1600) await f(); };
      await Promise.all(Array.from({length: 16}, worker));
      rates.push(1600 / ((performance.now() - t0) / 1000));
    }
    const cpu1 = await hostCpu();
    out.push(name + '_calls_per_s=' + median(rates).toFixed(0));
    out.push(...cpuPerCall(name, cpu0, cpu1, 8000));
  };
)";

// Sequential and parallel trivial calls, 16 MiB of bytes there and back, a 1 MiB JSON result,
// the message transport (the product's page with a blocking policy runs it separately) and a
// 1,000-listener emit.
inline constexpr const char* kWorkload = R"(
  // The web view draws its first frames for a while after the load: measure once it is idle.
  await new Promise((r) => setTimeout(r, 3000));
  await time('sequential', 400, () => call('trivial', {}));
  await inFlight('parallel16', () => call('trivial', {}));
  if (headedCall) {
    await time('headed', 400, headedCall);
    await inFlight('parallel16_headed', headedCall);
  }
  if (bareFetch) {
    // The product's same calls as bare fetches; then 16 in flight that also read the two response
    // headers that tell a page bridge which callback to run and how to read the body.
    await time('bare_fetch', 400, async () => (await bareFetch()).json());
    await inFlight('parallel16_bare_fetch', async () => (await bareFetch()).json());
    await inFlight('parallel16_bare_fetch_headers', async () => {
      const r = await bareFetch();
      const h = r.headers;
      if (h.get('Orvane-Response') !== 'ok' || h.get('content-type') !== 'application/json')
        throw new Error('not the answer of a bridge call');
      return r.json();
    });
  }
  if (callMessage) await time('message', 400, () => callMessage({}));
  for (const [name, f] of Object.entries(callMessageVariants))
    await time('message_' + name, 400, () => f({}));
  const big = new Uint8Array(16 << 20);
  await time('bytes16mib', 1, async () => {
    const r = await call('bytes', big);
    if (r.byteLength !== big.length) throw new Error('bad echo');
  }, 2);
  await time('json1mib', 10, () => call('json', {size: 1 << 20}));
  if (emitMany) out.push('emit1000_ms=' + (await emitMany(1000)).toFixed(3));
  if (sendImageBody) {
    const body = JSON.stringify({rgba: Array.from(new Uint8Array(1024 * 1024 * 4)), width: 1024,
                                 height: 1024});
    await time('image_body', 1, () => sendImageBody(body), 1);
  }
  return out.join('\n');
)";

// Representative commands through the whole path: answered where they are dispatched
// (app|version, path|join, image|new of 1024 x 1024 pixels) and one that asks the main thread
// (window|inner_size). Each image is released again. Run after kProductBareFetch, whose headers
// carry image|new's body made once.
inline constexpr const char* kCommandWorkload = R"(
  const i = window.__ORVANE_INTERNALS__;
  await time('cmd_app_version', 400, () => i.invoke('plugin:app|version'));
  await time('cmd_window_inner_size', 400, () => i.invoke('plugin:window|inner_size', {label: 'main'}));
  await time('cmd_path_join', 400, () => i.invoke('plugin:path|join', {paths: ['a', 'b', 'c']}));
  const rgba = new Uint8Array(1024 * 1024 * 4);
  await time('cmd_image_new_1024', 1, async () => {
    const rid = await i.invoke('plugin:image|new', {rgba, width: 1024, height: 1024});
    await i.invoke('plugin:resources|close', {rid});
  }, 1);
  // The host's share of image|new: the same call with its JSON body (about 15 MiB of numbers)
  // made once, so that the page's encoding is left out; the round trip still carries the body.
  const body = JSON.stringify({rgba: Array.from(rgba), width: 1024, height: 1024});
  await time('cmd_image_new_1024_host', 1, async () => {
    const r = await fetch('ipc://localhost/plugin%3Aimage%7Cnew', {method: 'POST', headers: bare, body});
    await i.invoke('plugin:resources|close', {rid: await r.json()});
  }, 1);
  return out.join('\n');
)";

// The product's message transport, run on a page whose policy blocks the fetch transport; then
// the same call as a bare message: its text made once and posted with `window.ipc.postMessage`,
// answered through two callbacks registered as `invoke` registers them, so that `invoke`'s own
// work (the encoder, the promise) is left out. `key` is the process's invoke key.
inline constexpr const char* kMessageWorkload = R"(
  const i = window.__ORVANE_INTERNALS__;
  const hostCpu = () => i.invoke('plugin:bench|cpu');
  const cpu = [];
  // Five chunks of 400 calls: the median chunk's mean, as the timer does; the CPU a call of the
  // host's main thread and of the web content processes over the five chunks, into `cpu`.
  const median = (name, f) => async () => {
    for (let k = 0; k < 20; k++) await f();
    const means = [];
    const [main0, , web0] = await hostCpu();
    for (let c = 0; c < 5; c++) {
      const t0 = performance.now();
      for (let k = 0; k < 400; k++) await f();
      means.push((performance.now() - t0) / 400);
    }
    const [main1, , web1] = await hostCpu();
    cpu.push(name + '_host_main_us=' + ((main1 - main0) / 2000).toFixed(2),
             name + '_web_us=' + ((web1 - web0) / 2000).toFixed(2));
    return means.sort((a, b) => a - b)[2].toFixed(4);
  };
  const bare = () => new Promise((resolve, reject) => {
    const error = i.transformCallback(reject, true);
    const callback = i.transformCallback((v) => { i.unregisterCallback(error); resolve(v); }, true);
    window.ipc.postMessage('{"cmd":"plugin:app|version","callback":' + callback + ',"error":' +
                           error + ',"payload":{},"options":{},"__ORVANE_INVOKE_KEY__":"' + key +
                           '"}');
  });
  await new Promise((r) => setTimeout(r, 3000));  // idle after the load, as above
  return ['message_ms=' + (await median('message', () => i.invoke('plugin:app|version'))()),
          'message_bare_ms=' + (await median('message_bare', bare)()), ...cpu].join('\n');
)";

// For a profiler: `profiled()` (which the program defines first) called one at a time for 14 s,
// 3 s after the load; "profile_ms=<the mean call> profile_calls=<calls>". The profiler attaches
// a few seconds in and samples a stretch of the loop.
inline constexpr const char* kProfileWorkload = R"(
  await new Promise((r) => setTimeout(r, 3000));
  const t0 = performance.now();
  let calls = 0;
  while (performance.now() - t0 < 14000) {
    await profiled();
    calls++;
  }
  return `profile_ms=${((performance.now() - t0) / calls).toFixed(4)} profile_calls=${calls}`;
)";

// Large answers of the message transport, on the same page, last of all: the garbage of 16 MiB
// results would slow the figures measured after them. The median of nine 1 MiB and of three
// 16 MiB JSON results, after one of each.
inline constexpr const char* kLargeMessageWorkload = R"(
  const i = window.__ORVANE_INTERNALS__;
  await new Promise((r) => setTimeout(r, 1000));
  const large = async (size, runs) => {
    const times = [];
    for (let k = 0; k <= runs; k++) {
      const t0 = performance.now();
      await i.invoke('plugin:bench|json', {size});
      if (k > 0) times.push(performance.now() - t0);
    }
    return times.sort((a, b) => a - b)[Math.floor(runs / 2)];
  };
  return ['message_json1mib_ms=' + (await large(1 << 20, 9)).toFixed(2),
          'message_json16mib_ms=' + (await large(16 << 20, 3)).toFixed(1)].join('\n');
)";

// What a hostile page sends the product, one attack per run, named by `attack`, while a trivial
// call goes round and round: the longest trivial call while the attack is under way. `key` is
// the process's invoke key, for the attack that carries it. Sizes are in MiB: 64 is over the
// host's limit, 30 under it.
// Typing: a text field of its own takes the keyboard; the harness types kTypedKeys keys into the
// window through the X server. The time from the first key the page saw to the frame after the
// last one was painted.
inline constexpr int kTypedKeys = 59;
inline constexpr const char* kTypingWorkload = R"(
  const field = document.createElement('input');
  document.body.prepend(field);
  field.focus();
  let first = 0;
  await new Promise((resolve) => field.addEventListener('input', () => {
    if (!first) first = performance.now();
    if (field.value.length >= 59) resolve();
  }));
  await new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted)));
  return `typing_ms=${(performance.now() - first).toFixed(1)}`;
)";

inline constexpr const char* kHostileWorkload = R"(
  const i = window.__ORVANE_INTERNALS__;
  const mib = (n) => n << 20;
  const headers = (k) => ({'Content-Type': 'application/json', 'Orvane-Callback': '1',
                           'Orvane-Error': '2', 'Orvane-Invoke-Key': k});
  const post = (k, body) => fetch('ipc://localhost/plugin%3Abench%7Csink',
                                  {method: 'POST', headers: headers(k), body}).catch(() => null);
  const string = (n) => '"' + 'x'.repeat(mib(n) - 2) + '"';
  const message = (n, k) => '{"cmd":"plugin:bench|sink","callback":1,"error":2,"payload":' +
                            string(n) + ',"__ORVANE_INVOKE_KEY__":"' + k + '"}';
  const wrong = '00000000000000000000';
  // A frame of another origin (a data: URL's opaque one) that POSTs `count` requests to `url`,
  // each with one header of `n` MiB, and settles when all have.
  const framed = (url, n, count) => new Promise((resolve) => {
    const frame = document.createElement('iframe');
    window.addEventListener('message', () => { frame.remove(); resolve(); }, {once: true});
    frame.src = 'data:text/html,' + encodeURIComponent(`<script>
      const large = 'x'.repeat(${mib(n)});
      const one = () => fetch('${url}', {method: 'POST', headers: {'X-Large': large}, body: '{}'})
          .catch(() => null);
      Promise.all(Array.from({length: ${count}}, one)).then(() => parent.postMessage('done', '*'));
    </script>`);
    document.body.appendChild(frame);
  });
  const attacks = {
    idle: () => null,
    fetch_wrong_key_64: () => post(wrong, string(64)),
    fetch_over_limit_64: () => post(key, string(64)),
    fetch_refused_30: () =>
        i.invoke('plugin:window|set_title', {title: 'x'.repeat(mib(30))}).catch(() => null),
    fetch_accepted_30: () => i.invoke('plugin:bench|sink', {data: 'x'.repeat(mib(30))}),
    message_wrong_key_30: () => window.ipc.postMessage(message(30, wrong)),
    message_over_limit_64: () => window.ipc.postMessage('x'.repeat(mib(64))),
    frame_header_local_1024: () => framed('orvane://localhost/', 1024, 1),
    frame_header_local_1024x3: () => framed('orvane://localhost/', 1024, 3),
    frame_header_ipc_1024: () => framed('ipc://localhost/x', 1024, 1),
    // The same header from this page, the main frame, which no content rule stops: what is left
    // is WebKit's own cost of handing the request over, and of the headers the scheme reads.
    main_header_local_1024: () => fetch('orvane://localhost/', {method: 'POST',
        headers: {'X-Large': 'x'.repeat(mib(1024))}, body: '{}'}).catch(() => null),
    main_header_ipc_1024: () => fetch('ipc://localhost/x', {method: 'POST',
        headers: {'X-Large': 'x'.repeat(mib(1024))}, body: '{}'}).catch(() => null),
    // Texts that are not JSON objects, all posted at once.
    message_not_object_300k: () => { for (let n = 0; n < 300000; ++n) window.ipc.postMessage('[1]'); },
  };
  await new Promise((r) => setTimeout(r, 1000));
  const pending = attacks[attack]();
  let longest = 0;
  const until = performance.now() + 1500;
  while (performance.now() < until) {
    const t0 = performance.now();
    await i.invoke('plugin:app|version');
    longest = Math.max(longest, performance.now() - t0);
  }
  await pending;
  await new Promise((r) => setTimeout(r, 500));
  return 'longest_trivial_ms=' + longest.toFixed(1);
)";

}  // namespace kq::bench
