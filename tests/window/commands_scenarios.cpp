// Every command family answering a local page of the main window through `invoke`.
#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

// Runs invocations in the page; each row is [command, payload] and answers {ok} or {err}.
constexpr const char* kRunRows = R"(
  const i = window.__ORVANE_INTERNALS__;
  const out = [];
  for (const [cmd, payload] of rows) {
    try { out.push({ok: await i.invoke(cmd, payload)}); } catch (e) { out.push({err: e}); }
  }
  return out;)";

}  // namespace

// Display-independent: the page bridge, its access check and the commands' answers are page
// script and the program's own code, reached through WebKit's URI scheme and script-message
// handlers.
KQ_SCENARIO(commands_app_path_image_resources, .display_independent = true) {
  // The scripts below read window.__ORVANE_INTERNALS__, so the page has to be loaded before the
  // first eval.
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // The script is two pieces joined: this literal declares rows, and kRunRows loops over them and
  // returns one entry per row. The std::string wrapper is needed because two plain character
  // pointers cannot be added. A rejected invoke is caught and stored as err, so a refusal neither
  // stops the later rows nor shifts their indexes; a[n] below is the answer to row n.
  const auto r = probe.eval(std::string(R"(
    const rows = [
      ['plugin:app|version', {}], ['plugin:app|name', {}], ['plugin:app|orvane_version', {}],
      ['plugin:app|identifier', {}], ['plugin:app|bundle_type', {}],
      ['plugin:app|supports_multiple_windows', {}], ['plugin:app|register_listener', {}],
      ['plugin:app|app_hide', {}],
      ['plugin:path|join', {paths: ['a', 'b/../c', 'd']}], ['plugin:path|normalize', {path: '/a/./b//c/..'}],
      ['plugin:path|basename', {path: '/x/y.txt', ext: '.txt'}], ['plugin:path|extname', {path: 'a.tar.gz'}],
      ['plugin:path|dirname', {path: '/x/y/z'}], ['plugin:path|is_absolute', {path: 'rel'}],
      ['plugin:path|resolve_directory', {directory: 24}],
      ['plugin:image|new', {rgba: [1, 2, 3, 4], width: 1, height: 1}],
      ['plugin:image|new', {rgba: [1, 2, 3], width: 1, height: 1}],
      ['plugin:image|from_path', {}],
    ];)") + kRunRows);
  // 18 is the number of rows above. Adding, removing or moving a row means changing this count,
  // the guard on the next line and the indexes used below.
  probe.check(r.is_array() && r.as_array().size() == 18, "answers: " + boost::json::serialize(r));
  // Leaves before the indexing below, which would otherwise read past the end of a shorter array.
  if (!r.is_array() || r.as_array().size() != 18) return;
  const auto& a = r.as_array();
  check_json(probe, a[0], R"({"ok":"1.0.0"})", "app version");
  check_json(probe, a[1], R"({"ok":"KarvelQorva"})", "app name");
  check_json(probe, a[2], R"({"ok":"2.11.5"})", "shell version");
  check_json(probe, a[3], R"({"ok":"ai.karvel.qorva"})", "identifier");
  check_json(probe, a[4], R"({"ok":"app"})", "bundle type");
  check_json(probe, a[5], R"({"ok":true})", "multiple windows");
  // Two different refusals follow: an ungranted command is reported under its full name with the
  // plugin prefix and names the ACL, while an unknown one is reported by its bare name.
  check_json(probe, a[6], R"({"err":"Command register_listener not found"})", "register_listener");
  check_json(probe, a[7], R"({"err":"Command plugin:app|app_hide not allowed by ACL"})",
             "ungranted");
  // The parts are joined and then normalized: a, b/../c and d give a/b/../c/d, where b/.. cancels
  // out and leaves a/c/d.
  check_json(probe, a[8], R"({"ok":"a/c/d"})", "join");
  // From /a/./b//c/.. the dot and the doubled slash drop out and c/.. cancels, which leaves /a/b.
  check_json(probe, a[9], R"({"ok":"/a/b"})", "normalize");
  // The last component is y.txt, and the ext argument .txt is cut from its end.
  check_json(probe, a[10], R"({"ok":"y"})", "basename");
  // Only what follows the last dot counts: a.tar.gz gives gz, without the dot and without tar.
  check_json(probe, a[11], R"({"ok":"gz"})", "extname");
  check_json(probe, a[12], R"({"ok":"/x/y"})", "dirname");
  check_json(probe, a[13], R"({"ok":false})", "is_absolute");
  // Only the presence of err is required here, not its wording; the full answer goes into the
  // message for whoever reads a failure.
  probe.check(a[14].as_object().contains("err"),
              "directory 24 is refused: " + boost::json::serialize(a[14]));
  probe.check(a[15].as_object().contains("ok") && a[15].at("ok").is_number(), "a new image's rid");
  // One pixel of RGBA takes 1 x 1 x 4 = 4 bytes, and this row passed 3.
  probe.check(a[16].as_object().contains("err"),
              "a short buffer is refused: " + boost::json::serialize(a[16]));
  probe.check(a[17].as_object().contains("err"), "from_path is refused");

  // The image's rid works with size, rgba and resources|close, and is gone after.
  const std::string rid = boost::json::serialize(a[15].at("ok"));
  // The rid is pasted in as a JavaScript number, which the shorthand {rid} then turns into each
  // payload. kRunRows awaits one row before it starts the next, so the second size request is sent
  // only after the close has answered.
  const auto r2 = probe.eval("const rid = " + rid + R"(;
    const rows = [['plugin:image|size', {rid}], ['plugin:image|rgba', {rid}],
                  ['plugin:resources|close', {rid}], ['plugin:image|size', {rid}]];)" +
                             kRunRows);
  check_json(probe, r2,
             R"([{"ok":{"width":1,"height":1}},{"ok":[1,2,3,4]},{"ok":null},)"
             R"({"err":"The resource id )" +
                 rid + R"( is invalid."}])",
             "an image's life");
  // Closing goes through on_main, like the other direct uses of the host's window in these
  // scenarios.
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// X11 only: on GTK 3 under Wayland a window restored from maximized now and then comes back 2 px
// smaller (headless Weston, about one run in ten); known, and left open until it is understood.
KQ_SCENARIO(commands_window_and_webview, .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto r = probe.eval(std::string(R"(
    const rows = [
      ['plugin:window|inner_size', {}], ['plugin:window|title', {}], ['plugin:window|scale_factor', {}],
      ['plugin:window|is_resizable', {}], ['plugin:window|is_maximized', {}],
      ['plugin:window|inner_size', {label: 'nope'}], ['plugin:window|get_all_windows', {}],
      ['plugin:window|primary_monitor', {}], ['plugin:window|outer_position', {}],
      ['plugin:window|activity_name', {}],
      ['plugin:webview|get_all_webviews', {}], ['plugin:webview|webview_size', {}],
      ['plugin:webview|internal_toggle_devtools', {}],
    ];)") + kRunRows);
  // 13 matches the rows above; the same count guards the indexing below.
  probe.check(r.is_array() && r.as_array().size() == 13, "answers: " + boost::json::serialize(r));
  if (!r.is_array() || r.as_array().size() != 13) return;
  const auto& a = r.as_array();
  check_json(probe, a[0], R"({"ok":{"width":1200,"height":820}})", "inner size");
  check_json(probe, a[1], R"({"ok":"KarvelQorva"})", "title");
  check_json(probe, a[2], R"({"ok":1})", "scale factor");
  check_json(probe, a[3], R"({"ok":true})", "resizable");
  check_json(probe, a[4], R"({"ok":false})", "not maximized");
  check_json(probe, a[5], R"({"err":"window not found"})", "unknown label");
  check_json(probe, a[6], R"({"ok":["main"]})", "all windows");
  // Only the size is looked for, as a piece of the serialized text, so the monitor's other fields
  // may vary. This size also explains the centred position expected next: (1600 - 1200) / 2 = 200
  // and (1000 - 820) / 2 = 90.
  probe.check(boost::json::serialize(a[7]).find(R"("size":{"width":1600,"height":1000})") !=
                  std::string::npos,
              "the Xvfb screen as the primary monitor: " + boost::json::serialize(a[7]));
  // Centred by the program under X11; placed by the compositor, and read as 0, under Wayland.
  check_json(probe, a[8],
             probe.screen_positions() ? R"({"ok":{"x":200,"y":90}})" : R"({"ok":{"x":0,"y":0}})",
             "outer position");
  check_json(probe, a[9], R"({"err":"Command activity_name not found"})", "activity_name");
  check_json(probe, a[10], R"({"ok":[{"window_label":"main","label":"main"}]})", "all web views");
  check_json(probe, a[11], R"({"ok":{"width":1200,"height":820}})", "web view size");
  check_json(probe, a[12], R"({"err":"Command internal_toggle_devtools not found"})", "devtools");

  // The title bar's double click. The bare X server of the tests has no window manager to
  // maximize; Weston maximizes, and the web view takes the size the compositor gave the window.
  const bool maximizes = !probe.screen_positions();
  // The command flips the state and takes no target, so the argument is only the state expected
  // afterwards. The calls therefore depend on their order: the first may maximize, the second
  // restores. Where nothing can maximize the window, both calls expect false. The result is the
  // web view's size.
  auto toggle_to = [&](bool maximized) {
    check_json(probe, probe.eval(R"(
      try { return {ok: await window.__ORVANE_INTERNALS__.invoke('plugin:window|internal_toggle_maximize', {})}; }
      catch (e) { return {err: e}; })"),
               R"({"ok":null})", "the title-bar toggle answers");
    // Answered once the window has applied it: the first reading after it is the new state.
    const std::string read = R"(
        const i = window.__ORVANE_INTERNALS__;
        const [max, inner, view] = await Promise.all([i.invoke('plugin:window|is_maximized', {}),
            i.invoke('plugin:window|inner_size', {}), i.invoke('plugin:webview|webview_size', {})]);
        return {max, inner, view, width: innerWidth};)";
    // Read once and without polling on purpose: a wait here would hide an answer that came before
    // the window had changed.
    boost::json::value seen = probe.eval(read);
    // This pointer is null when the script did not return an object, and it points into seen, so
    // it has to be fetched again whenever seen is assigned.
    const auto* o = seen.if_object();
    probe.check(o != nullptr && o->at("max") == boost::json::value(maximized) &&
                    o->at("inner") == o->at("view"),
                std::string(maximized ? "maximized" : "restored") +
                    " at once, the web view fills the window: " + str(seen));
    // The page hears of its new size from its own process, a moment later.
    probe.check(probe.wait_until([&] {
      // The whole state is read anew on each try, so the page's innerWidth is compared with the
      // web view's width from the same reading.
      seen = probe.eval(read);
      o = seen.if_object();
      return o != nullptr && o->at("width") == o->at("view").at("width");
    }),
                "the page has the web view's width: " + str(seen));
    // A null value stands for a failed reading; calling at on a non-object would throw, whereas
    // null simply fails the caller's comparison.
    return seen.is_object() ? seen.at("view") : boost::json::value();
  };
  // With maximizes false this expects the window to stay restored, and the larger-than-1200 check
  // below is skipped.
  const auto maximized = toggle_to(maximizes);
  if (maximizes)
    probe.check(maximized.is_object() && maximized.at("width").to_number<int>() > 1200,
                "maximized is larger: " + str(maximized));
  // The second toggle has to bring back exactly the size read before the first one.
  check_json(probe, toggle_to(false), R"({"width":1200,"height":820})", "the size comes back");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// Builds a menu from the page, installs it as the application menu, then activates its items on
// the native side and watches the clicks arrive back in the page. The steps share the page's
// window.clicks list and the rids kept on window, so they have to run in this order.
KQ_SCENARIO(commands_menu_click_and_popup) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // The menu is built from the inside out, because a submenu or menu refers to its items by rids
  // that must already exist. One channel handler serves all four, and window.clicks gathers its
  // messages. checkRid and menuRid are put on window since later evals cannot see this script's
  // constants. Asking for the MenuItem's rid as Predefined is a deliberate mismatch.
  const auto created = probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    window.clicks = [];
    const handler = '__CHANNEL__:' + i.transformCallback((m) => window.clicks.push(m.message), false);
    const [itemRid, itemId] = await i.invoke('plugin:menu|new',
        {kind: 'MenuItem', options: {id: 'open-file', text: '&Open', accelerator: 'CmdOrCtrl+O'}, handler});
    const [checkRid] = await i.invoke('plugin:menu|new',
        {kind: 'Check', options: {id: 'wrap', text: 'Wrap', checked: false}, handler});
    window.checkRid = checkRid;
    const [subRid] = await i.invoke('plugin:menu|new',
        {kind: 'Submenu', options: {text: 'Probe', items: [[itemRid, 'MenuItem'], [checkRid, 'Check']]},
         handler});
    const [menuRid] = await i.invoke('plugin:menu|new', {kind: 'Menu', options: {items: [[subRid, 'Submenu']]}, handler});
    window.menuRid = menuRid;
    const previous = await i.invoke('plugin:menu|set_as_app_menu', {rid: menuRid});
    const text = await i.invoke('plugin:menu|text', {rid: itemRid, kind: 'MenuItem'});
    let wrongKind; try { await i.invoke('plugin:menu|is_enabled', {rid: itemRid, kind: 'Predefined'}); }
    catch (e) { wrongKind = e; }
    return {itemId, previous: Array.isArray(previous), text, wrongKind};)");
  // The text went in as &Open and reads back as Open, without the mnemonic mark. previous is
  // reduced to whether an array came back, so its contents do not matter here.
  check_json(
      probe, created,
      R"({"itemId":"open-file","previous":true,"text":"Open","wrongKind":"unexpected menu item kind"})",
      "a page's menu installed as the application menu");
  const std::string menu =
      probe.on_main([&] { return seam::describe_app_menu(probe.host().platform()); });
  // The accelerator CmdOrCtrl+O must have become <Control>o, and the indentation shows both items
  // sitting under the Probe submenu.
  probe.check(menu.find("Probe\n  Open [<Control>o]\n  Wrap (unchecked)\n") != std::string::npos,
              "rendered: " + menu);
  probe.on_main([&] { seam::activate_menu_item(probe.host().platform(), "open-file"); });
  // The click reaches the page asynchronously, so the list is polled. Comparing the whole list
  // also catches a wrong id or an extra message that has arrived by then.
  probe.check(probe.wait_until([&] {
    return boost::json::serialize(probe.eval("return window.clicks;")) == R"(["open-file"])";
  }),
              "a click sends the item's id on its channel");
  // A Check item flips its tick, in the model and in the drawn menu, before its id is sent.
  probe.on_main([&] { seam::activate_menu_item(probe.host().platform(), "wrap"); });
  // The list is never cleared, so the earlier open-file is still expected in front of wrap.
  probe.check(probe.wait_until([&] {
    return boost::json::serialize(probe.eval("return window.clicks;")) == R"(["open-file","wrap"])";
  }),
              "a Check item's click reaches its channel");
  // This asks the model through the command; the description read next covers the drawn menu, so a
  // tick changed in only one of them is caught.
  check_json(probe,
             probe.eval("return await window.__ORVANE_INTERNALS__.invoke('plugin:menu|is_checked', "
                        "{rid: window.checkRid, kind: 'Check'});"),
             "true", "the click ticks the item");
  const std::string ticked =
      probe.on_main([&] { return seam::describe_app_menu(probe.host().platform()); });
  probe.check(ticked.find("  Wrap (checked)\n") != std::string::npos, "drawn ticked: " + ticked);
  // A refusal is returned as an object with err, so it fails the comparison with null below and
  // shows its reason.
  const auto popup = probe.eval(R"(
    try { return await window.__ORVANE_INTERNALS__.invoke('plugin:menu|popup',
                     {rid: window.menuRid, kind: 'Menu', at: {Logical: {x: 100, y: 100}}}); }
    catch (e) { return {err: e}; })");
  check_json(probe, popup, "null", "a popup is shown");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
