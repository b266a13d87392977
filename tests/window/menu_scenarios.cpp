// The application menu: its bar, the edit actions it runs in the page, and its About panel.
#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

// Also on the other toolkit's build, where the menu bar and its "_" rule can differ.
// X11 only: Copy goes through the clipboard, which GTK 3 cannot reach on a compositor without a
// seat (a headless Weston has none; real sessions always have one): it crashes in
// gtk_clipboard_set_with_data.
// Under a window manager too: the menu bar as the content's first row.
KQ_SCENARIO(menu_bar_and_edit_actions, .other_gtk = true, .x11_only = true,
            .window_manager = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string menu =
      probe.on_main([&] { return seam::describe_app_menu(probe.host().platform()); });
  const std::string expected =
      "KarvelQorva\n  About KarvelQorva\n  --\n  Hide KarvelQorva\n  --\n"
      "  Quit KarvelQorva [<Control>q]\n"
      "File\n  Close Window [<Control>w]\n"
      "Edit\n  Undo [<Control>z]\n  Redo [<Control><Shift>z]\n  --\n  Cut [<Control>x]\n"
      "  Copy [<Control>c]\n  Paste [<Control>v]\n  Select All [<Control>a]\n"
      "View\n  Toggle Full Screen [F11]\n"
      "Window\n  Minimize [<Control>m]\n  Zoom\n  --\n  Close Window [<Control>w]\n";
  probe.check_eq(menu, expected, "the menu bar");
  // The page reads the default menu macOS has, its empty Help menu included, which the bar above
  // leaves out.
  const auto help = probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    const [menu] = await i.invoke('plugin:menu|create_default', {});
    const submenus = await i.invoke('plugin:menu|items', {rid: menu, kind: 'Menu'});
    const [rid, id] = submenus[submenus.length - 1];
    return [submenus.length, id, await i.invoke('plugin:menu|text', {rid, kind: 'Submenu'}),
            (await i.invoke('plugin:menu|items', {rid, kind: 'Submenu'})).length];)");
  probe.check_eq(str(help), std::string(R"([6,"__orvane_help_menu__","Help",0])"),
                 "the page's default menu");

  // Select All, Copy and Paste run in the focused text field of the page.
  probe.eval("const f = document.getElementById('field'); f.focus(); f.select();");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::Copy); });
  probe.sleep(std::chrono::milliseconds(200));
  probe.eval(
      "const f = document.getElementById('field'); f.setSelectionRange(f.value.length, "
      "f.value.length);");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::Paste); });
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return document.getElementById('field').value;")) == "copy mecopy me";
  }),
              "copy and paste through the menu");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::Undo); });
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return document.getElementById('field').value;")) == "copy me";
  }),
              "undo through the menu");
  // Close Window runs the close flow, which ends the program with status 0.
  probe.on_main([&] {
    seam::activate_predefined(probe.host().platform(), native::PredefinedKind::CloseWindow);
  });
}

KQ_SCENARIO(about_shows_the_programs_icon) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::About); });
  probe.check(probe.wait_until(
                  [&] { return probe.on_main([] { return seam::about_dialog_shows_an_icon(); }); },
                  std::chrono::seconds(5)),
              "the About panel shows an icon, not the missing-image one, run from the build tree");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
