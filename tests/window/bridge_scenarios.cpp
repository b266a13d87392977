// The page bridge in a real web view: globals, both transports, their error texts, the access
// check, results and channels of every size, and events.
#include "probe.hpp"

namespace kq::probe {
namespace {

constexpr const char* kCspPage = "orvane://localhost/test/csp.html";
constexpr const char* kOrigin = "http://127.0.0.1:48765/";

// Invokes a command from the page and returns {"ok": result} or {"err": error}.
std::string invoke_js(const std::string& command, const std::string& payload = "{}") {
  return "try { return {ok: await window.__ORVANE_INTERNALS__.invoke(" +
         boost::json::serialize(boost::json::string(command)) + ", " + payload +
         ")}; } catch (e) { return {err: e}; }";
}

}  // namespace

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(bridge_globals, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto r = probe.eval(R"(
    const d = (o, k) => { const p = Object.getOwnPropertyDescriptor(o, k);
                          return p ? [p.writable, p.enumerable, p.configurable] : null; };
    window.isOrvane = false;
    const deleted = delete window.__ORVANE_INTERNALS__;
    const frame = document.getElementById('frame');
    await new Promise((r) => frame.contentDocument && frame.contentDocument.readyState === 'complete'
                              ? r() : frame.addEventListener('load', r));
    const i = window.__ORVANE_INTERNALS__;
    return {
      isOrvane: window.isOrvane, deleted,
      internals: d(window, '__ORVANE_INTERNALS__'), ipc: d(window, 'ipc'),
      ipcFrozen: Object.isFrozen(window.ipc),
      metadata: i.metadata, path: i.plugins.path,
      pattern: i.__ORVANE_PATTERN__, patternFrozen: Object.isFrozen(i.__ORVANE_PATTERN__),
      functions: ['postMessage', 'ipc', 'convertFileSrc', 'transformCallback',
                  'unregisterCallback', 'runCallback', 'invoke'].map((k) => typeof i[k]),
      receiver: typeof window.__internal_unstable_listeners_function_id__,
      events: typeof window.__ORVANE_EVENT_PLUGIN_INTERNALS__.unregisterListener,
      frame: [frame.contentWindow.isOrvane, typeof frame.contentWindow.__ORVANE_INTERNALS__,
              typeof frame.contentWindow.ipc],
    };)");
  check_json(
      probe, r,
      std::string(
          R"({"isOrvane":true,"deleted":false,"internals":[false,false,false],)"
          R"("ipc":[false,false,false],"ipcFrozen":true,)"
          R"("metadata":{"currentWindow":{"label":"main"},"currentWebview":{"label":"main"}},)"
          R"("path":{"sep":"/","delimiter":":"},"pattern":{"pattern":"brownfield"},)"
          R"("patternFrozen":true,"functions":["function","function","function",)"
          R"("function","function","function","function"],"receiver":"function",)"
          R"("events":"function","frame":[null,"undefined","undefined"]})"),
      "globals and their protections; none in the iframe");
  close_main_window(probe);
}

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(bridge_access_outcomes, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  struct Case {
    std::string command, payload, expected;
  };
  const Case local[] = {
      {"plugin:event|listen", "{event: 'x', target: {kind: 'Any'}, handler: 7}", R"({"ok":0})"},
      {"plugin:window|set_title", "{title: 'no'}",
       R"({"err":"Command plugin:window|set_title not allowed by ACL"})"},
      {"plugin:tray|new", "{}", R"({"err":"plugin tray not found"})"},
      {"hello", "{}", R"({"err":"Command hello not found"})"},
      {"plugin:event", "{}", R"({"err":"Command plugin:event not allowed by ACL"})"},
      {"plugin:__ORVANE_CHANNEL__|fetch", "{}", R"({"err":"missing channel id header"})"},
      {"plugin:event|listen", "{}",
       R"({"err":"invalid args `event` for command `listen`: command listen missing required key event"})"},
      {"plugin:event|listen", "new Uint8Array([1, 2])",
       R"({"err":"invalid args `event` for command `listen`: command listen expected a value for key event but the IPC call used a bytes payload"})"},
      {"plugin:probe|echo", "{a: [1, 'two', null]}", R"({"ok":{"a":[1,"two",null]}})"},
  };
  for (const Case& c : local)
    probe.check_eq(str(probe.eval(invoke_js(c.command, c.payload))), c.expected,
                   "local: " + c.command);

  // The same from a page of the product web origin: everything refused but the channel fetch.
  probe.eval(std::string("location.href = '") + kOrigin + "';");
  probe.check(probe.wait_for_page(kOrigin), "the origin's page loads");
  const Case remote[] = {
      {"plugin:event|listen", "{event: 'x', target: {kind: 'Any'}, handler: 7}",
       R"({"err":"Command plugin:event|listen not allowed by ACL"})"},
      {"hello", "{}", R"({"err":"Command hello not allowed by ACL"})"},
      {"plugin:__ORVANE_CHANNEL__|fetch", "{}", R"({"err":"missing channel id header"})"},
  };
  for (const Case& c : remote)
    probe.check_eq(str(probe.eval(invoke_js(c.command, c.payload))), c.expected,
                   "remote: " + c.command);
  close_main_window(probe);
}

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(bridge_fetch_transport_errors, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string key = probe.app().invoke_key().text();
  const std::string js = R"(
    const key = )" + boost::json::serialize(boost::json::string(key)) +
                         R"(;
    const call = async (method, headers, body, path = 'plugin%3Aprobe%7Cecho') => {
      const r = await fetch('ipc://localhost/' + path, {method, headers, body});
      return [r.status, r.headers.get('Orvane-Response'), r.headers.get('content-type'),
              await r.text()];
    };
    const good = {'Content-Type': 'application/json', 'Orvane-Callback': '1',
                  'Orvane-Error': '2', 'Orvane-Invoke-Key': key};
    const without = (name) => { const h = {...good}; delete h[name]; return h; };
    const stale = new Promise((resolve) => {
      fetch('ipc://localhost/plugin%3Aprobe%7Cecho', {method: 'POST',
            headers: {...good, 'Orvane-Invoke-Key': '00000000000000000000'}, body: '{}'})
        .then(() => resolve('answered'), () => resolve('failed'));
      setTimeout(() => resolve('no answer'), 1500);
    });
    return {
      options: await call('OPTIONS', {}),
      get: await call('GET', {}),
      ok: await call('POST', good, '{"a":1}'),
      empty: await call('POST', good, ''),
      noKey: await call('POST', without('Orvane-Invoke-Key'), '{}'),
      noCallback: await call('POST', without('Orvane-Callback'), '{}'),
      minus: await call('POST', {...good, 'Orvane-Error': '-1'}, '{}'),
      plus: await call('POST', {...good, 'Orvane-Callback': '+17'}, '{}'),
      charset: await call('POST', {...good, 'Content-Type': 'application/json; charset=utf-8'}, '{}'),
      badType: await call('POST', {...good, 'Content-Type': '???'}, '{}'),
      syntax: await call('POST', good, '{"a":'),
      raw: await call('POST', {...good, 'Content-Type': 'application/octet-stream'}, '{"a":1}'),
      pipe: await call('POST', good, '{"b":2}', 'plugin:probe%7Cecho'),
      stale: await stale,
    };)";
  const auto r = probe.eval(js);
  probe.check(r.is_object(), "answers: " + str(r));
  if (!r.is_object()) return close_main_window(probe);
  const auto& o = r.as_object();
  auto row = [&](const char* k) { return o.contains(k) ? str(o.at(k)) : "missing"; };
  probe.check_eq(row("options"), std::string(R"([200,null,null,""])"), "OPTIONS");
  probe.check_eq(row("get"),
                 std::string(R"([405,null,"text/plain","only POST and OPTIONS are allowed"])"),
                 "GET");
  probe.check_eq(row("ok"), std::string(R"([200,"ok","application/json","{\"a\":1}"])"),
                 "a good request");
  probe.check_eq(row("empty"), std::string(R"([200,"ok","application/json","{}"])"),
                 "an empty JSON body is {}");
  probe.check_eq(row("noKey"),
                 std::string(R"([500,null,"text/plain","missing Orvane-Invoke-Key header"])"),
                 "no key");
  probe.check_eq(row("noCallback"),
                 std::string(R"([500,null,"text/plain","missing Orvane-Callback header"])"),
                 "no callback");
  probe.check_eq(
      row("minus"),
      std::string(
          R"([500,null,"text/plain","Orvane error header value must be a numeric string"])"),
      "negative error id");
  probe.check_eq(row("plus"), std::string(R"([200,"ok","application/json","{}"])"), "+17 is 17");
  probe.check_eq(
      row("charset"),
      std::string(
          R"([500,null,"text/plain","content type application/json;charset=utf-8 is not implemented"])"),
      "parameters are not implemented");
  probe.check_eq(row("badType"), std::string(R"([500,null,"text/plain","unknown content type"])"),
                 "unparsable type");
  probe.check(row("syntax").starts_with(R"([500,null,"text/plain",")") &&
                  row("syntax").find("at line 1 column") != std::string::npos,
              "JSON syntax error: " + row("syntax"));
  probe.check_eq(row("raw"), std::string(R"([200,"ok","application/octet-stream","{\"a\":1}"])"),
                 "bytes pass untouched");
  probe.check_eq(row("pipe"), std::string(R"([200,"ok","application/json","{\"b\":2}"])"),
                 "%7C arrives as the bar");
  // No response at all: the request is let go as a failed load, so nothing of it is kept.
  probe.check_eq(row("stale"), std::string("failed"), "a stale key gets no answer");
  close_main_window(probe);
}

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(bridge_message_transport_fallback, .display_independent = true) {
  probe.eval("location.href = 'orvane://localhost/test/csp.html';");
  probe.check(probe.wait_for_page(kCspPage), "the page whose policy blocks the fetch transport");
  const auto r = probe.eval(R"(
    const errors = [];
    const original = console.error;
    console.error = (m) => errors.push(String(m));
    const i = window.__ORVANE_INTERNALS__;
    const echo = await i.invoke('plugin:probe|echo', {a: 'b'});
    const bytes = await i.invoke('plugin:probe|bytes', {size: 3});
    let refused; try { await i.invoke('plugin:window|set_title', {}); } catch (e) { refused = e; }
    const small = await i.invoke('plugin:probe|json', {size: 10240});
    const large = await i.invoke('plugin:probe|json', {size: 10241});
    // A long string is evaluated inline: the page's own JSON.parse sees none of it.
    const parse = JSON.parse;
    let textParsed = 0;
    JSON.parse = function (...args) { ++textParsed; return parse.apply(this, args); };
    const text = await i.invoke('plugin:probe|json', {size: 20000, array: false});
    JSON.parse = parse;
    const huge = await i.invoke('plugin:probe|json', {size: 16 << 20});
    const manyBytes = await i.invoke('plugin:probe|bytes', {size: 1 << 20});
    // A member named "__proto__" stays an own member, as the fetch transport's answers read it.
    const proto = await i.invoke('plugin:probe|echo', JSON.parse('{"__proto__": {"x": 1}}'));
    // The relay reports a text that is not an object at once, before the host's answer to the
    // message posted first.
    window.ipc.postMessage('{"cmd": 1}');
    window.ipc.postMessage('not an object');
    await new Promise((r) => setTimeout(r, 300));
    console.error = original;
    return {echo, bytes, refused, small: JSON.stringify(small).length,
            large: JSON.stringify(large).length, text: JSON.stringify(text).length, textParsed,
            huge: JSON.stringify(huge).length,
            manyBytes: [manyBytes.length, manyBytes[1 << 19]],
            proto: [Object.keys(proto), Object.getPrototypeOf(proto) === Object.prototype,
                    proto.x === undefined],
            errors: errors.length, notAnObject: errors[0], badMember: errors[1]};)");
  check_json(
      probe, r,
      std::string(R"({"echo":{"a":"b"},"bytes":[0,1,2],)"
                  R"("refused":"Command plugin:window|set_title not allowed by ACL",)"
                  R"("small":10240,"large":10241,"text":20000,"textParsed":0,"huge":16777216,)"
                  R"("manyBytes":[1048576,200],"proto":[["__proto__"],true,true],)"
                  R"("errors":2,"notAnObject":"the message is not a JSON object",)"
                  R"("badMember":"cmd: invalid type: integer `1`, expected a string"})"),
      "answers over the message transport, with bytes as an array");
  close_main_window(probe);
}

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(bridge_channels, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto r = probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    const run = (sizes, bytes) => new Promise((resolve) => {
      // Fetched messages may arrive after later ones and after the end marker: like a page's
      // channel object, wait for every index before the end and order by index.
      const got = [];
      let end = null;
      const settle = () => {
        if (end !== null && got.length === end) resolve({got: got.sort((a, b) => a[0] - b[0]), end});
      };
      const id = i.transformCallback((m) => {
        if (m.end) { end = m.index; settle(); return; }
        const v = m.message;
        got.push([m.index, v instanceof ArrayBuffer ? 'buffer' : Array.isArray(v) ? 'array' : typeof v,
                  v instanceof ArrayBuffer ? v.byteLength : JSON.stringify(v).length]);
        settle();
      }, false);
      i.invoke('plugin:probe|channel', {onMessage: '__CHANNEL__:' + id, sizes, bytes});
    });
    const json = await run([8191, 8192, 100000], false);
    const bytes = await run([1023, 1024], true);
    let bad; try { await i.invoke('plugin:probe|channel', {onMessage: '__CHANNEL__:x', sizes: []}); }
    catch (e) { bad = e; }
    return {json, bytes, bad};)");
  check_json(
      probe, r,
      std::string(
          R"({"json":{"got":[[0,"array",8191],[1,"array",8192],[2,"array",100000]],"end":3},)"
          R"("bytes":{"got":[[0,"buffer",1023],[1,"buffer",1024]],"end":2},)"
          R"("bad":"invalid args `onMessage` for command `channel`: invalid channel value `__CHANNEL__:x`, expected a string in the `__CHANNEL__:ID` format"})"),
      "messages inline and through the channel fetch, then the end marker");
  close_main_window(probe);
}

// The page's channel functions took the built-ins they use before page script ran: a page that
// has replaced them since still gets its bytes, inline and fetched.
KQ_SCENARIO(bridge_channels_keep_their_builtins, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto r = probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    Object.defineProperty(Object.getPrototypeOf(Uint8Array.prototype), 'buffer',
                          {get() { throw new Error('page buffer'); }});
    window.Uint8Array = function () { throw new Error('page Uint8Array'); };
    const got = [];
    await new Promise((resolve) => {
      const id = i.transformCallback((m) => {
        got.push([m.index, m.end ? 'end' : m.message instanceof ArrayBuffer ? m.message.byteLength : -1]);
        if (got.length === 3) resolve();
      }, false);
      i.invoke('plugin:probe|channel', {onMessage: '__CHANNEL__:' + id, sizes: [1023, 1024], bytes: true});
    });
    return got.sort((a, b) => a[0] - b[0]);)");
  check_json(probe, r, R"([[0,1023],[1,1024],[2,"end"]])",
             "bytes inline and fetched, then the end marker");
  close_main_window(probe);
}

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(bridge_event_targets, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto r = probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    const got = [];
    const listen = (target, name) => i.invoke('plugin:event|listen', {event: 'ping', target,
        handler: i.transformCallback((e) => got.push([name, e.payload]))});
    await listen({kind: 'Any'}, 'any');
    await listen({kind: 'AnyLabel', label: 'main'}, 'anylabel');
    await listen({kind: 'Window', label: 'main'}, 'window');
    await listen({kind: 'Webview', label: 'main'}, 'webview');
    await listen({kind: 'App'}, 'app');
    await i.invoke('plugin:event|emit_to', {target: {kind: 'Window', label: 'main'}, event: 'ping', payload: 1});
    await new Promise((r) => setTimeout(r, 200));
    const toWindow = got.splice(0).map((g) => g[0]).sort();
    await i.invoke('plugin:event|emit', {event: 'ping'});
    await new Promise((r) => setTimeout(r, 200));
    const toAll = got.splice(0);
    let bad; try { await i.invoke('plugin:event|listen', {event: 'a b', target: {kind: 'Any'}, handler: 1}); }
    catch (e) { bad = e; }
    return {toWindow, all: toAll.length, payload: toAll[0][1], bad};)");
  check_json(
      probe, r,
      std::string(
          R"({"toWindow":["any","anylabel","window"],"all":5,"payload":null,)"
          R"("bad":"invalid args `event` for command `listen`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."})"),
      "delivery by the target table");
  close_main_window(probe);
}

}  // namespace kq::probe
