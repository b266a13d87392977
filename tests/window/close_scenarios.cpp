// Closing and quitting. With unsaved work through the window's own close button, clicked through
// the X server (xdotool): the page's answer decides, however fast the click comes and however
// long the user takes to answer. The close veto of a page's listener, and Quit from the menu.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

constexpr const char* kLeaveTitle = "Leave Page?";

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Moves the pointer onto `at` of `window` and clicks: at once, or after a person's pause.
void click(const std::string& window, std::pair<int, int> at, bool instant) {
  xdotool("mousemove --window " + window + " " + std::to_string(at.first) + " " +
          std::to_string(at.second) + (instant ? "" : " sleep 0.4") + " click 1");
}

// The leave dialog's X window, when it is shown.
std::string leave_dialog() {
  return first_line(
      run_command("xdotool search --onlyvisible --name '^Leave Page\\?$' 2>/dev/null"));
}

std::pair<int, int> button_of(Probe& probe, bool dialog, const std::string& label) {
  const auto read = [&] {
    return probe.on_main([&] {
      GtkWindow* window = dialog ? seam::shown_window(kLeaveTitle)
                                 : seam::gtk_window_of(*probe.host().window("main"));
      return seam::button_position(window, label);
    });
  };
  // A dialog that has just appeared may still be laid out: where its button stays, as a person
  // sees it before clicking.
  auto at = read();
  for (int tries = 0; dialog && tries < 20; ++tries) {
    Probe::sleep(std::chrono::milliseconds(150));
    const auto again = read();
    if (again == at && at.first >= 0) break;
    at = again;
  }
  return at;
}

std::string field(Probe& probe) {
  return str(probe.eval("return document.getElementById('field').value;"));
}

}  // namespace

// Also on the other toolkit's build, where the close button and the leave dialog can differ.
// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
// Under a window manager too: closing by the frame's button.
KQ_SCENARIO(close_button_waits_for_the_page, .other_gtk = true, .x11_only = true,
            .window_manager = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const std::string window = program_window();
  probe.eval(R"(
    const f = document.getElementById('field'); f.focus(); f.setSelectionRange(7, 7);
    window.addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'unsaved'; });)");
  xdotool("windowfocus --sync " + window + " key --clearmodifiers a b c");
  probe.check(probe.wait_until([&] { return field(probe) == "copy meabc"; }),
              "unsaved work typed for real: " + field(probe));
  // The close button of the title bar the window draws, or else of the window manager's frame:
  // openbox's, 20 px high with the button at its right end.
  const auto own_button = button_of(probe, false, "close");
  std::pair<int, int> frame_button{-1, -1};
  if (own_button.first < 0 && std::getenv("KQ_WINDOW_MANAGER") != nullptr) {
    probe.on_main([&] {
      const auto main = probe.host().window("main");
      const auto at = main->outer_position();
      frame_button = std::pair(at.x + static_cast<int>(main->outer_size().width) - 11, at.y + 10);
    });
  }
  probe.check(own_button.first >= 0 || frame_button.first >= 0, "the title bar has a close button");
  const auto click_close = [&](bool instant) {
    if (own_button.first >= 0) return click(window, own_button, instant);
    xdotool("mousemove " + std::to_string(frame_button.first) + " " +
            std::to_string(frame_button.second) + (instant ? "" : " sleep 0.4") + " click 1");
  };

  for (int round = 0; round < 6; ++round) {
    const std::string at = "round " + std::to_string(round) + ": ";
    click_close(/*instant=*/round % 2 == 0);
    std::string dialog;
    probe.check(probe.wait_until([&] { return !(dialog = leave_dialog()).empty(); },
                                 std::chrono::seconds(10)),
                at + "the page asks before the window goes");
    if (dialog.empty()) break;
    if (round == 1) {
      // Another close request while the page asks joins it: no second dialog, no closing
      // without an answer, however long the user takes.
      click_close(true);
      Probe::sleep(std::chrono::milliseconds(4000));
      probe.check(probe.host().window("main") != nullptr && leave_dialog() == dialog,
                  at + "a second click waits for the same answer");
    }
    // "Stay on Page": by Escape, or by a click on it.
    if (round % 2 == 0) {
      xdotool("windowfocus --sync " + dialog + " key Escape");
    } else {
      click(dialog, button_of(probe, true, "Stay on Page"), round == 3);
    }
    probe.check(probe.wait_until([&] { return leave_dialog().empty(); }),
                at + "the dialog goes with the answer");
    // Longer than a page that does not answer at all would be waited for.
    Probe::sleep(std::chrono::milliseconds(round < 2 ? 3500 : 600));
    probe.check(probe.host().window("main") != nullptr && field(probe) == "copy meabc",
                at + "staying keeps the window and the work");
  }

  click_close(true);
  std::string dialog;
  probe.check(probe.wait_until([&] { return !(dialog = leave_dialog()).empty(); }),
              "the page asks once more");
  click(dialog, button_of(probe, true, "Leave Page"), false);
  probe.check(probe.wait_until([&] { return probe.host().window("main") == nullptr; },
                               std::chrono::seconds(5)),
              "leaving closes the window");
}

// A reload of a page with unsaved work while its service is down: the person takes their time
// and chooses Leave Page; the program's page stands in for the failed reload without asking
// again, and the page comes back by itself once the service does.
// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(leave_page_then_the_programs_page_retries, .x11_only = true) {
  LocalOrigin origin(48766, "Second origin");
  probe.check(origin.start(probe), "the service is up");
  probe.eval("location.href = '" + origin.url() + "';");
  probe.check(probe.wait_for_page(origin.url()), "the service's page loads");
  probe.eval(R"(
    document.getElementById('field').focus();
    window.addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'unsaved'; });)");
  xdotool("windowfocus --sync " + program_window() + " key --clearmodifiers a b c");
  probe.check(probe.wait_until([&] { return field(probe) == "abc"; }),
              "unsaved work typed for real: " + field(probe));

  origin.stop();
  // The application reloads its window (its "Reload Window"): the page asks first.
  probe.eval("setTimeout(() => location.reload(), 0);");
  std::string dialog;
  probe.check(probe.wait_until([&] { return !(dialog = leave_dialog()).empty(); },
                               std::chrono::seconds(10)),
              "the page asks before it reloads");
  Probe::sleep(std::chrono::milliseconds(3000));  // longer than the first retry's wait
  click(dialog, button_of(probe, true, "Leave Page"), false);
  probe.check(probe.wait_until([&] { return leave_dialog().empty(); }), "the answer is taken");
  const bool asked_again =
      probe.wait_until([&] { return !leave_dialog().empty(); }, std::chrono::milliseconds(2000));
  probe.check(!asked_again, "the person who chose Leave Page is not asked again");
  if (asked_again) {
    Probe::sleep(std::chrono::milliseconds(3000));
    click(leave_dialog(), button_of(probe, true, "Leave Page"), false);
  }
  auto text = [&] {
    return str(probe.eval("return document.body ? document.body.innerText : '';"));
  };
  // Which of the two depends on whether the system reports a network (none in a namespace of
  // the loopback alone).
  const auto promises = [](const std::string& t) {
    return t.find("It tries again by itself in a moment.") != std::string::npos ||
           t.find("the page comes back by itself when it is") != std::string::npos;
  };
  probe.check(probe.wait_until([&] { return promises(text()); }, std::chrono::seconds(10)),
              "the program's page stands in and promises to try again: " + text());

  // The service comes back: within the retry's wait (2 s, then 4 s), the page does too.
  probe.check(origin.start(probe), "the service is up again");
  const auto back = std::chrono::steady_clock::now();
  probe.check(
      probe.wait_until([&] { return str(probe.eval("return document.title;")) == "Second origin"; },
                       std::chrono::seconds(10)),
      "the page comes back by itself");
  std::printf("back %lld ms after the service\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - back)
                                         .count()));
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// Display-independent: the close veto and quitting are the program's own decisions; closing and
// destroying a window under Wayland is done by every scenario that runs there (ungranted_window
// closes by window|close, ungranted_webview destroys by window|destroy).
KQ_SCENARIO(close_veto, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    window.closeEvents = [];
    await i.invoke('plugin:event|listen', {event: 'orvane://close-requested',
        target: {kind: 'Window', label: 'main'},
        handler: i.transformCallback((e) => window.closeEvents.push(e.payload))});)");
  close_main_window(probe);
  probe.check(
      probe.wait_until([&] { return str(probe.eval("return window.closeEvents;")) == "[null]"; }),
      "the page hears the close request");
  probe.check(probe.host().window("main") != nullptr, "and the window stays open");
  // Destroying skips the veto; the program then ends with status 0.
  probe.on_main([&] { probe.host().window("main")->destroy(); });
}

// Display-independent: the close veto and quitting are the program's own decisions; closing and
// destroying a window under Wayland is done by every scenario that runs there (ungranted_window
// closes by window|close, ungranted_webview destroys by window|destroy).
KQ_SCENARIO(close_with_an_any_listener, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.eval(R"(
    const i = window.__ORVANE_INTERNALS__;
    await i.invoke('plugin:event|listen', {event: 'orvane://close-requested',
        target: {kind: 'Any'}, handler: i.transformCallback(() => {})});)");
  // A listener with the target Any does not veto: the window closes and the program ends.
  close_main_window(probe);
}

// Display-independent: the close veto and quitting are the program's own decisions; closing and
// destroying a window under Wayland is done by every scenario that runs there (ungranted_window
// closes by window|close, ungranted_webview destroys by window|destroy).
KQ_SCENARIO(quit_from_the_menu, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.on_main(
      [&] { seam::activate_predefined(probe.host().platform(), native::PredefinedKind::Quit); });
}

}  // namespace kq::probe
