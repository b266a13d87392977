// What a hostile page can send the bridge: bodies the host must never read, bodies over the
// limit and floods of requests with a wrong key. The host stays up, answers the next call and
// keeps its memory.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/registry.hpp"
#include "commands/channel/channel.hpp"
#include "probe.hpp"
#include "probe_family.hpp"

namespace kq::probe {
namespace {

// The host's resident memory in KiB (the probe is the host): now, or its peak so far.
long resident_kib(std::string_view field = "VmRSS:") {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return -1;
}

// How long the host's main thread was busy at a stretch while it watched: a task posted every
// 5 ms, each timed from its posting to its run.
class MainThreadWatch {
 public:
  explicit MainThreadWatch(Probe& probe)
      : thread_([this, &probe] {
          while (!stop_) {
            const auto posted = std::chrono::steady_clock::now();
            const auto ran = probe.on_main([] { return std::chrono::steady_clock::now(); });
            longest_ = std::max(longest_.load(), ran - posted);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~MainThreadWatch() { stop(); }
  MainThreadWatch(const MainThreadWatch&) = delete;
  MainThreadWatch& operator=(const MainThreadWatch&) = delete;

  // Ends the watch: the longest stretch in milliseconds.
  long stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(longest_.load()).count());
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::chrono::steady_clock::duration> longest_{};
  std::thread thread_;
};

// Presses `keys` (xdotool's names, e.g. "ctrl+j") in the program's window.
void press(const std::string& window, const std::string& keys) {
  xdotool("windowfocus --sync " + window + " key --clearmodifiers " + keys);
}

// A page that replaces what the bridge's page scripts call and writes down every use of them in
// window.heard. (Not Promise.prototype.then: WebKit calls it on the result of every script the
// probe runs.)
constexpr const char* kHookBuiltIns = R"(
  window.heard = [];
  const note = (name, args) => {
    window.heard[window.heard.length] = name + ' ' + String(args[0]).slice(0, 40);
  };
  const hooks = [[Map.prototype, 'get'], [Map.prototype, 'has'], [Map.prototype, 'delete'],
                 [JSON, 'parse'], [Function.prototype, 'call'], [Function.prototype, 'apply'],
                 [window, 'fetch'], [console, 'error'], [console, 'warn']];
  for (const [object, name] of hooks) {
    const original = object[name];
    object[name] = function (...args) { note(name, args); return Reflect.apply(original, this, args); };
  })";

// Script that proves the host still answers: one call through the page's own bridge.
const std::string kStillAnswers =
    "await window.__ORVANE_INTERNALS__.invoke('plugin:probe|echo', {still: 'here'})";

}  // namespace

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(hostile_bodies, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string key = probe.app().invoke_key().text();
  // From the product page itself: bodies that cannot be read safely, sent with a wrong key and
  // with the right one, and payloads over the limit through both transports.
  const auto own = probe.eval(R"(
    const key = )" + boost::json::serialize(boost::json::string(key)) +
                              R"(;
    const headers = (k, type) => ({'Content-Type': type, 'Orvane-Callback': '1',
                                   'Orvane-Error': '2', 'Orvane-Invoke-Key': k});
    const send = async (k, type, body) => {
      try {
        const r = await fetch('ipc://localhost/plugin%3Aprobe%7Cecho',
                              {method: 'POST', headers: headers(k, type), body});
        return [r.status, await r.text()];
      } catch (e) { return 'failed'; }
    };
    const form = () => { const f = new FormData(); f.append('file', new Blob(['x'])); return f; };
    const errors = [];
    const original = console.error;
    console.error = (m) => errors.push(String(m));
    window.ipc.postMessage('x'.repeat((32 << 20) + 1));
    await new Promise((r) => setTimeout(r, 500));
    console.error = original;
    let large;
    try { await window.__ORVANE_INTERNALS__.invoke('plugin:probe|echo', new Uint8Array((32 << 20) + 1)); }
    catch (e) { large = e; }
    return {
      wrongKeyBlob: await send('00000000000000000000', 'application/octet-stream', new Blob(['x'])),
      wrongKeyForm: await send('00000000000000000000', 'application/json', form()),
      formData: await send(key, 'multipart/form-data', form()),
      tooLarge: await send(key, 'application/octet-stream', new Uint8Array((32 << 20) + 1)),
      largest: (await send(key, 'application/octet-stream', new Uint8Array(32 << 20)))[0],
      large, errors,
      still: )" + kStillAnswers +
                              R"(,
    };)");
  check_json(probe, own,
             R"({"wrongKeyBlob":"failed","wrongKeyForm":"failed",)"
             R"("formData":[500,"content type multipart/form-data is not implemented"],)"
             R"("tooLarge":[500,"the request body is larger than 33554432 bytes"],"largest":200,)"
             R"("large":"the request body is larger than 33554432 bytes",)"
             R"("errors":["the message is larger than 33554432 bytes"],"still":{"still":"here"}})",
             "the product page's unreadable and oversized bodies are refused unread");

  // From a frame of another origin inside the page: no key, and bodies of every kind.
  const auto framed = probe.eval(R"(
    const frame = document.createElement('iframe');
    const got = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data)));
    frame.src = 'http://127.0.0.1:48765/hostile';
    document.body.appendChild(frame);
    const results = await got;
    frame.remove();
    return {...results, still: )" +
                                 kStillAnswers + R"(};)");
  // The local content scheme never reads a body; it does not answer other origins' fetches.
  check_json(probe, framed,
             R"({"blob":500,"form":500,"large":500,"localBlob":"failed",)"
             R"("localForm":"failed","still":{"still":"here"}})",
             "a cross-origin frame's bodies are refused without being read");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(hostile_wrong_key_flood, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // Requests with a wrong key, many in flight at once; each gets no answer and is let go.
  auto flood = [&](int count) {
    return probe.eval(R"(
      const one = () => fetch('ipc://localhost/plugin%3Aprobe%7Cecho', {method: 'POST',
          headers: {'Content-Type': 'application/json', 'Orvane-Callback': '1', 'Orvane-Error': '2',
                    'Orvane-Invoke-Key': '00000000000000000000'}, body: '{"pad":")" +
                      std::string(2048, 'x') + R"("}'})
        .then(() => 'answered', () => 'failed');
      const outcomes = {};
      for (let sent = 0; sent < )" +
                      std::to_string(count) + R"(; sent += 200) {
        const batch = await Promise.all(Array.from({length: 200}, one));
        for (const o of batch) outcomes[o] = (outcomes[o] || 0) + 1;
      }
      return outcomes;)");
  };
  probe.check_eq(str(flood(2000)), std::string(R"({"failed":2000})"), "warm-up flood");
  const long before = resident_kib();
  probe.check_eq(str(flood(8000)), std::string(R"({"failed":8000})"),
                 "no request of the flood is answered");
  const long grown = resident_kib() - before;
  std::printf("host memory after 8000 wrong-key requests: %+ld KiB\n", grown);
  probe.check(grown < 24 * 1024,
              "host memory stays flat under the flood (" + std::to_string(grown) + " KiB)");
  probe.check_eq(str(probe.eval("return " + kStillAnswers + ";")),
                 std::string(R"({"still":"here"})"), "the host still answers");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(hostile_large_messages, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string key = probe.app().invoke_key().text();
  // Posted messages of nearly the largest size, whose bulk is a member of 15 million numbers:
  // built as a tree, each would take the host hundreds of MiB. With a wrong key, nothing but
  // their routing members is built; with the key, a call the capability refuses is answered
  // without its payload being built.
  const std::string send = R"(
    const numbers = '0,'.repeat(15 << 20) + '0';  // 30 MiB
    const post = (key, cmd, bulk) => new Promise((resolve) => {
      const i = window.__ORVANE_INTERNALS__;
      const callback = i.transformCallback((v) => resolve(['ok', v]), true);
      const error = i.transformCallback((e) => resolve(['error', e]), true);
      const head = `{"cmd":"${cmd}","callback":${callback},"error":${error},` +
                   `"__ORVANE_INVOKE_KEY__":"${key}",`;
      window.ipc.postMessage(bulk === 'payload' ? head + '"payload":[' + numbers + ']}'
                                                : head + '"payload":{},"extra":[' + numbers + ']}');
      setTimeout(() => resolve('unanswered'), 3000);
    });)";
  probe.eval("return 1;");
  const long before = resident_kib("VmHWM:");
  const auto outcomes = probe.eval(send + R"(
    const out = [];
    for (let n = 0; n < 3; ++n) out.push(await post('00000000000000000000', 'plugin:probe|echo', 'extra'));
    out.push(await post()" + boost::json::serialize(boost::json::string(key)) +
                                   R"(, 'plugin:window|set_title', 'payload'));
    return out;)");
  const long grown = resident_kib("VmHWM:") - before;
  std::printf("host's peak memory after four 30 MiB messages: %+ld KiB\n", grown);
  check_json(probe, outcomes,
             R"(["unanswered","unanswered","unanswered",)"
             R"(["error","Command plugin:window|set_title not allowed by ACL"]])",
             "wrong keys go unanswered, the refused call is answered with its refusal");
  probe.check(grown < 256 * 1024,
              "no message had its bulk built (peak " + std::to_string(grown) + " KiB higher)");
  probe.check_eq(str(probe.eval("return " + kStillAnswers + ";")),
                 std::string(R"({"still":"here"})"), "the host still answers");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(hostile_large_headers, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // A frame of another origin (the same server reached as "localhost") sends both schemes a POST
  // with a 128 MiB header. Reaching the host, each held its main thread for most of a second and
  // cost it hundreds of MiB before it was refused; stopped in the web process, the host sees none
  // of it, and the frame's fetches fail.
  probe.eval("return 1;");
  const long before = resident_kib("VmHWM:");
  MainThreadWatch watch(probe);
  const auto framed = probe.eval(R"(
    const frame = document.createElement('iframe');
    const got = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data)));
    frame.src = 'http://localhost:)" +
                                 std::to_string(kOriginPort) +
                                 R"(/large-header?' + (128 << 20);
    document.body.appendChild(frame);
    const results = await got;
    frame.remove();
    return {...results, still: )" +
                                 kStillAnswers + R"(};)");
  const long busy = watch.stop();
  const long grown = resident_kib("VmHWM:") - before;
  std::printf(
      "while a frame sent 128 MiB headers: main thread busy %ld ms at most, peak %+ld KiB\n", busy,
      grown);
  check_json(probe, framed, R"({"ipc":"failed","local":"failed","still":{"still":"here"}})",
             "the frame's large-header requests fail, and the host still answers");
  probe.check(busy < 150, "the main thread stays responsive (" + std::to_string(busy) + " ms)");
  probe.check(grown < 64 * 1024,
              "the host's memory does not hold the headers (" + std::to_string(grown) + " KiB)");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(hostile_refused_posts, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // A flood of posted texts that cannot be calls: each is reported in the page's console by the
  // relay, and none costs the host a turn of its main thread or any memory.
  probe.eval("return 1;");
  const long before = resident_kib("VmHWM:");
  MainThreadWatch watch(probe);
  const auto r = probe.eval(R"(
    const errors = new Map();
    const original = console.error;
    console.error = (m) => errors.set(String(m), (errors.get(String(m)) || 0) + 1);
    const texts = ['not an object', '[1]', '"{}"', ' {', ''];
    for (let n = 0; n < 60000; ++n) for (const text of texts) window.ipc.postMessage(text);
    window.ipc.postMessage('x'.repeat((32 << 20) + 1));
    const atOnce = Object.fromEntries(errors);
    await new Promise((r) => setTimeout(r, 200));
    console.error = original;
    return {atOnce, after: Object.fromEntries(errors), still: )" +
                            kStillAnswers + R"(};)");
  const long busy = watch.stop();
  const long grown = resident_kib("VmHWM:") - before;
  std::printf(
      "while the page posted 300,001 refused texts: main thread busy %ld ms at most, peak %+ld "
      "KiB\n",
      busy, grown);
  check_json(probe, r,
             R"({"atOnce":{"the message is not a JSON object":300000,)"
             R"("the message is larger than 33554432 bytes":1},)"
             R"("after":{"the message is not a JSON object":300000,)"
             R"("the message is larger than 33554432 bytes":1},"still":{"still":"here"}})",
             "every refused text is reported in the console as it is posted, and only then");
  probe.check(busy < 150, "the main thread stays responsive (" + std::to_string(busy) + " ms)");
  probe.check(grown < 32 * 1024,
              "the host's memory does not grow with the flood (" + std::to_string(grown) + " KiB)");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// A local page whose fetch transport is blocked (so it calls over the message transport) has menu
// items report on its channel and leaves calls in flight; the page is loaded again (a new document
// of the same origin), then the web view goes to a page of another origin, each replacing the
// built-ins the bridge's page scripts use. Neither the items' messages (inline, and through the
// channel-data fetch), nor, in the page of another origin, the late calls' answers and channel
// messages and the end marker reach them, and it cannot fetch the stored data by guessing ids.
// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(hostile_next_document_hears_nothing, .x11_only = true) {
  probe.eval("location.href = 'orvane://localhost/test/csp.html';");
  probe.check(probe.wait_for_page("orvane://localhost/test/csp.html"), "the local page loads");
  const std::string window = program_window();
  probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    window.clicks = [];
    window.late = [];
    const record = (list) => (m) => list.push(typeof m.message === 'string'
        ? m.message.slice(0, 10) + m.message.length : m.end ? 'end' : 'message');
    const itemsId = i.transformCallback(record(window.clicks), false);
    const heldId = i.transformCallback(record(window.late), false);
    const handler = '__CHANNEL__:' + itemsId;
    const item = async (id, accelerator) => (await i.invoke('plugin:menu|new',
        {kind: 'MenuItem', options: {id, text: id.slice(0, 10), accelerator}, handler}))[0];
    const small = await item('leak-small', 'CmdOrCtrl+J');
    const long = await item('leak-long-' + 'x'.repeat(9000), 'CmdOrCtrl+K');
    const [sub] = await i.invoke('plugin:menu|new', {kind: 'Submenu',
        options: {text: 'Leak', items: [[small, 'MenuItem'], [long, 'MenuItem']]}, handler});
    const [menu] = await i.invoke('plugin:menu|new',
        {kind: 'Menu', options: {items: [[sub, 'Submenu']]}, handler});
    await i.invoke('plugin:menu|set_as_app_menu', {rid: menu});
    // Calls still in flight when the page goes: a small, a long string and a large array answer,
    // and messages of 10 and 9,000 bytes on a channel.
    const late = (args) => i.invoke('plugin:probe|held', args).then(() => window.late.push('answer'));
    late({size: 20, array: false, onMessage: '__CHANNEL__:' + heldId, sizes: [10, 9000]});
    late({size: 20000, array: false});
    late({size: 20000});)");
  press(window, "ctrl+j");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return window.clicks;")) == R"(["leak-small10"])";
  }),
              "an item's click reaches the page that made it");
  // A same-document history change keeps the channel; the long id goes through the fetch.
  probe.eval("history.pushState(null, '', '#moved');");
  press(window, "ctrl+k");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return window.clicks;")) == R"(["leak-small10","leak-long-9010"])";
  }),
              "after pushState too, and through the channel-data fetch");

  const auto queue = probe.host().channel_data();
  // Presses both items' keys in the page shown; the long item's message is stored for the page
  // that made the item, so the host has seen the keys once the queue has grown.
  const auto press_items = [&](const std::string& what) {
    const std::size_t stored = queue->size();
    press(window, "ctrl+j");
    press(window, "ctrl+k");
    probe.check(probe.wait_until([&] { return queue->size() == stored + 1; }),
                "the items' clicks reach the host in " + what);
  };

  // The same page loaded again is a new document of the same origin: the previous one's channel
  // does not speak to it.
  probe.eval("window.before = true; location.reload();");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return [window.before, document.readyState];")) ==
           R"([null,"complete"])";
  }),
              "the local page is loaded again");
  probe.eval(kHookBuiltIns);
  press_items("the reloaded page");
  probe.check_eq(str(probe.eval("return window.heard;")), std::string("[]"),
                 "the reloaded page hears nothing of the previous document's channel");

  probe.eval("location.href = 'http://127.0.0.1:48765/next';");
  probe.check(probe.wait_for_page("http://127.0.0.1:48765/next"), "a page of another origin");
  probe.eval(kHookBuiltIns);
  press_items("the page of another origin");
  const std::size_t stored = queue->size();
  probe.on_main([] { release_held_calls(); });

  // Whatever the host evaluated is evaluated before this.
  probe.eval("return 1;");
  probe.check_eq(str(probe.eval("return window.heard;")), std::string("[]"),
                 "the next page hears nothing of the previous one's messages and answers");
  probe.check_eq(queue->size(), stored + 1, "the held channel's long message is stored, unfetched");
  // Guessing data ids: the data is for its own document alone.
  check_json(probe, probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    const answers = new Set();
    for (let id = 0; id < 32; ++id) {
      try {
        await i.invoke('plugin:__ORVANE_CHANNEL__|fetch', null,
                       {headers: {'Orvane-Channel-Id': String(id)}});
        answers.add('found');
      } catch (e) { answers.add(String(e)); }
    }
    return [...answers];)"),
             R"(["data not found"])", "no stored message can be fetched by another page");
  probe.check_eq(queue->size(), stored + 1, "and the data stays for its own page");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
