// What a page of the origin asks of the person: each kind of request shows the program's own
// dialog once per origin, answered by a real click or by keys through the X server, and the
// answer is the page's at once, on later requests, loads and launches too.
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "native/gtk/gtk_test_seam.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

constexpr const char* kOrigin = "http://127.0.0.1:48765";
constexpr const char* kTitle = "Permission Request";

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The permission dialog's X window, when one is shown.
std::string permission_dialog() {
  return first_line(
      run_command("xdotool search --onlyvisible --name '^Permission Request$' 2>/dev/null"));
}

// How many permission dialogs are shown now.
int permission_dialogs() {
  const std::string ids =
      run_command("xdotool search --onlyvisible --name '^Permission Request$' 2>/dev/null");
  int n = 0;
  for (const char c : ids) n += c == '\n' ? 1 : 0;
  return n;
}

// What the dialog shown asks.
std::string dialog_text(Probe& probe) {
  return probe.on_main([] {
    GtkWindow* dialog = seam::shown_window(kTitle);
    if (dialog == nullptr) return std::string();
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
  });
}

// Waits for the dialog and for its buttons to stay where they are, as a person sees them.
std::string wait_for_dialog(Probe& probe, const std::string& asks) {
  std::string dialog;
  probe.check(probe.wait_until([&] { return !(dialog = permission_dialog()).empty(); },
                               std::chrono::seconds(10)),
              "the page's request is asked: " + asks);
  if (dialog.empty()) return dialog;
  probe.check_eq(dialog_text(probe), std::string(kOrigin) + " wants to " + asks + ".",
                 "the dialog names the site and what it asks for");
  return dialog;
}

// Gives the dialog the keyboard, as a person's click on it would, and waits until it has it.
void focus_dialog(Probe& probe, const std::string& dialog) {
  xdotool("windowfocus --sync " + dialog);
  probe.check(probe.wait_until([&] {
    return probe.on_main([] {
      GtkWindow* shown = seam::shown_window(kTitle);
      return shown != nullptr && gtk_window_is_active(shown) != FALSE;
    });
  }),
              "the dialog has the keyboard");
}

void click_dialog_button(Probe& probe, const std::string& dialog, const std::string& label) {
  const auto read = [&] {
    return probe.on_main([&] { return seam::button_position(seam::shown_window(kTitle), label); });
  };
  auto at = read();
  for (int tries = 0; tries < 20; ++tries) {
    Probe::sleep(std::chrono::milliseconds(150));
    const auto again = read();
    if (again == at && at.first >= 0) break;
    at = again;
  }
  xdotool("mousemove --window " + dialog + " " + std::to_string(at.first) + " " +
          std::to_string(at.second) + " sleep 0.2 click 1");
}

// A real click on the page's button `id`.
void click_page_button(Probe& probe, const std::string& window, const std::string& id) {
  const auto origin = probe.on_main(
      [&] { return seam::webview_origin(seam::gtk_window_of(*probe.host().window("main"))); });
  const auto rect = probe.eval("const r = document.getElementById('" + id +
                               "').getBoundingClientRect();"
                               "return [Math.round(r.left + r.width / 2), "
                               "Math.round(r.top + r.height / 2)];");
  const int x = origin.first + static_cast<int>(rect.at(0).to_number<double>());
  const int y = origin.second + static_cast<int>(rect.at(1).to_number<double>());
  xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
          " click 1");
}

std::string heard(Probe& probe) {
  return str(probe.eval("return heard.join(', ');"));
}

bool open_permissions_page(Probe& probe, const std::string& query = "") {
  probe.wait_for_page(kTestPage);
  probe.eval(std::string("location.href = '") + kOrigin + "/permissions" + query + "';");
  return probe.wait_for_page(std::string(kOrigin) + "/permissions");
}

std::filesystem::path answers_file() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return std::filesystem::path(data != nullptr ? data : "/tmp") / "ai.karvel.qorva" /
         "permissions.json";
}

}  // namespace

// Each kind asks once per origin: a page asking on every load and on every click meets one
// dialog per kind, answered by keys or by a click, and hears the answer at once.
// Also on the other toolkit's build, where the permission dialog can differ.
// X11 only: a real click on the page and on the permission dialog, keys to it, stacking read
// from the X server (xwininfo).
KQ_SCENARIO(permissions_asked_once_per_kind_and_origin, .other_gtk = true, .x11_only = true) {
  probe.check(open_permissions_page(probe, "?locate"), "the origin's page loads");
  const std::string window = program_window();

  // The page asks for the location twice at once on load: one dialog, and the answer for both.
  std::string dialog = wait_for_dialog(probe, "know your location");
  Probe::sleep(std::chrono::milliseconds(400));
  probe.check_eq(permission_dialogs(), 1, "the second request waits for the same answer");
  probe.check_eq(heard(probe), std::string("permission default"),
                 "nothing answered before the person");
  // Deny is the default; Tab moves to Allow and Return takes it.
  focus_dialog(probe, dialog);
  xdotool("key Tab sleep 0.1 key Return");
  probe.check(probe.wait_until([&] {
    return heard(probe) == "permission default, location allowed, location allowed";
  }),
              "both requests have the person's Allow: " + heard(probe));

  // The next load asks again, and gets the answer without a dialog (what this document heard
  // is marked, so the check waits for the next one).
  probe.eval("heard.push('before the reload'); location.reload();");
  probe.check(probe.wait_until([&] {
    return heard(probe) == "permission default, location allowed, location allowed";
  }),
              "a reload's requests get the answer kept: " + heard(probe));
  probe.check(permission_dialogs() == 0, "and no dialog");

  // Notifications, asked on a click: Escape denies, and the page hears it at once.
  click_page_button(probe, window, "notify");
  dialog = wait_for_dialog(probe, "show notifications");
  focus_dialog(probe, dialog);
  xdotool("key Escape");
  probe.check(probe.wait_until([&] { return heard(probe).ends_with("notifications denied"); },
                               std::chrono::seconds(3)),
              "Escape denies at once: " + heard(probe));
  probe.eval("heard.length = 0;");
  for (int click = 0; click < 3; ++click) click_page_button(probe, window, "notify");
  probe.check(probe.wait_until([&] {
    return heard(probe) == "notifications denied, notifications denied, notifications denied";
  }),
              "every later click hears the denial: " + heard(probe));
  probe.check(permission_dialogs() == 0, "without another dialog");

  // Reading the clipboard, by a click on Allow.
  click_page_button(probe, window, "paste");
  dialog = wait_for_dialog(probe, "see text and images you copied");
  click_dialog_button(probe, dialog, "Allow");
  probe.check(probe.wait_until([&] { return heard(probe).ends_with("clipboard allowed"); }),
              "Allow lets the page read the clipboard: " + heard(probe));

  struct stat st {};
  probe.check(::stat(answers_file().c_str(), &st) == 0 && (st.st_mode & 0777) == 0600,
              "the answers are kept in a file of the user's alone");
  const std::string kept = read_file(answers_file().string());
  probe.check(kept.find("\"location\":true") != std::string::npos &&
                  kept.find("\"notifications\":false") != std::string::npos &&
                  kept.find("\"clipboard-read\":true") != std::string::npos,
              "the file holds the three answers: " + kept);
}

}  // namespace kq::probe

namespace kq::probe {

namespace {

std::string notifications_file() {
  return home() + "/notifications.txt";
}

// Starts the test's notification service on this session's bus; true once it owns its name.
bool start_notification_server(Probe& probe) {
  std::filesystem::remove(notifications_file());
  run_command(std::string(KQ_NOTIFICATION_SERVER) + " '" + notifications_file() +
              "' >/dev/null 2>&1 &");
  return probe.wait_until([] { return read_file(notifications_file()).starts_with("ready\n"); },
                          std::chrono::seconds(10));
}

// Whether the X window `a` is stacked above `b` (both children of the root window).
bool above(const std::string& a, const std::string& b) {
  // xwininfo lists them top to bottom: a line per child, its id in hex first.
  const std::string tree = run_command("xwininfo -root -children 2>/dev/null");
  const auto at = [&](const std::string& id) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx ", std::stoul(id.empty() ? "0" : id));
    return tree.find(hex);
  };
  const auto pa = at(a), pb = at(b);
  return pa != std::string::npos && pb != std::string::npos && pa < pb;
}

// The test plays the person at the desktop: a click on notification `id`, or its dismissal.
void notification_event(const std::string& method, const std::string& id) {
  run_command(
      "gdbus call --session --dest org.freedesktop.Notifications --object-path "
      "/org/freedesktop/Notifications --method org.karvelqorva.TestNotifications." +
      method + " " + id + " >/dev/null 2>&1");
}

}  // namespace

// The person allows notifications; the page's notification reaches the desktop's service with
// the program's name, and the person's click and dismissal reach the page.
// X11 only: a real click on the page and on the permission dialog, keys to it, stacking read
// from the X server (xwininfo).
// On a session bus of its own: desktop notifications need one.
KQ_SCENARIO(permissions_kept_first_launch, .x11_only = true, .session_bus = true) {
  probe.check(start_notification_server(probe), "the session has a notification service");
  probe.check(open_permissions_page(probe), "the origin's page loads");
  const std::string window = program_window();
  probe.check_eq(heard(probe), std::string("permission default"), "nothing decided yet");
  click_page_button(probe, window, "notify");
  const std::string dialog = wait_for_dialog(probe, "show notifications");
  click_dialog_button(probe, dialog, "Allow");
  probe.check(probe.wait_until([&] { return heard(probe).find("shown") != std::string::npos; }),
              "the page's notification is shown: " + heard(probe));
  const std::string sent = read_file(notifications_file());
  std::printf("notification service heard: %s", sent.c_str());
  probe.check(sent.find("|Job done|The export finished|") != std::string::npos,
              "the desktop has the page's title and body");
  const std::string id = sent.substr(6, sent.find('|') - 6);  // after "ready\n"

  // The person is in another program when they click the notification: the page's window comes
  // forward.
  const std::string other = run_command(std::string(KQ_DRAG_SOURCE) +
                                        " 1200 700 /etc/hostname >/dev/null 2>&1 & echo -n $!");
  const std::string other_window = first_line(
      run_command("xdotool search --sync --onlyvisible --name '^kq drag source$' 2>/dev/null"));
  xdotool("windowfocus --sync " + other_window);
  const auto main_active = [&] {
    return probe.on_main([&] {
      return gtk_window_is_active(seam::gtk_window_of(*probe.host().window("main"))) != FALSE;
    });
  };
  probe.check(probe.wait_until([&] { return !main_active(); }), "another program has the focus");
  // Without a window manager nothing gives the window the focus: it is raised above the other.
  const bool window_manager = std::getenv("KQ_WINDOW_MANAGER") != nullptr;
  probe.check(window_manager || !above(window, other_window),
              "the other program's window is on top");
  notification_event("Click", id);
  probe.check(probe.wait_until([&] { return heard(probe).ends_with("clicked"); }),
              "the person's click reaches the page: " + heard(probe));
  probe.check(
      probe.wait_until([&] { return window_manager ? main_active() : above(window, other_window); },
                       std::chrono::seconds(5)),
      "and brings its window forward");
  run_command("kill " + other);
  notification_event("Dismiss", id);
  probe.check(probe.wait_until([&] { return heard(probe).ends_with("closed"); }),
              "the notification's end reaches the page: " + heard(probe));
}

// The next launch finds the answer: the page reads it, and asking again shows no dialog. This
// session has no notification service: the page hears its notification end at once.
// X11 only: a real click on the page and on the permission dialog, keys to it, stacking read
// from the X server (xwininfo).
// On a session bus of its own: desktop notifications need one.
KQ_SCENARIO(permissions_kept_second_launch, .x11_only = true, .session_bus = true) {
  probe.check(open_permissions_page(probe), "the origin's page loads");
  const std::string window = program_window();
  probe.check_eq(heard(probe), std::string("permission granted"),
                 "the page reads the answer kept from the first launch");
  const auto query = [&] {
    return str(
        probe.eval("return (await navigator.permissions.query({name: 'notifications'}))"
                   ".state;"));
  };
  probe.check_eq(query(), std::string("granted"), "and so does a permission query");
  click_page_button(probe, window, "notify");
  // (WebKit has the page hear "shown" for a notification the program did not pass on: its only
  // way to tell the page that nothing is shown is to close it.)
  probe.check(probe.wait_until([&] { return heard(probe).ends_with("granted, shown, closed"); },
                               std::chrono::seconds(2)),
              "the answer at once, and the notification's end without a service: " + heard(probe));
  probe.check(permission_dialogs() == 0, "no dialog");

  // Clearing the browsing data (the webview command's native half) forgets the answers.
  std::atomic<bool> cleared{false};
  probe.on_main(
      [&] { probe.host().webview("main")->clear_browsing_data([&cleared] { cleared = true; }); });
  probe.check(probe.wait_until([&] { return cleared.load(); }, std::chrono::seconds(10)),
              "the browsing data is cleared");
  probe.check(!std::filesystem::exists(answers_file()), "with the answers kept");
  probe.check_eq(query(), std::string("prompt"), "a permission query reads none");
  probe.eval("heard.push('before the reload'); location.reload();");
  probe.check(probe.wait_until([&] {
    const std::string h = heard(probe);
    return h.starts_with("permission") && h.find("before the reload") == std::string::npos;
  }),
              "the page loads again");
  click_page_button(probe, window, "notify");
  const std::string dialog = wait_for_dialog(probe, "show notifications");
  probe.check(!dialog.empty(), "the site is asked anew");
  if (!dialog.empty()) {
    focus_dialog(probe, dialog);
    xdotool("key Return");
  }
  probe.check(probe.wait_until([&] { return heard(probe).ends_with("notifications denied"); }),
              "Return takes the default, Deny: " + heard(probe));
}

// With a capture device (the test's own sound server with a silent source): the microphone is
// asked of the person, and a page that asks on every click gets the answer without a dialog.
// X11 only: a real click on the page and on the permission dialog, keys to it, stacking read
// from the X server (xwininfo).
// With a sound server of its own: the microphone needs a capture device.
KQ_SCENARIO(permissions_microphone_with_a_capture_device, .x11_only = true, .sound_server = true) {
  probe.check(open_permissions_page(probe), "the origin's page loads");
  const std::string window = program_window();
  click_page_button(probe, window, "listen");
  const std::string dialog = wait_for_dialog(probe, "use your microphone");
  click_dialog_button(probe, dialog, "Allow");
  probe.check(probe.wait_until([&] { return heard(probe).ends_with("microphone live"); }),
              "Allow gives the page the microphone: " + heard(probe));
  probe.eval("heard.length = 0;");
  for (int click = 0; click < 2; ++click) click_page_button(probe, window, "listen");
  probe.check(probe.wait_until([&] { return heard(probe) == "microphone live, microphone live"; }),
              "later clicks get it at once: " + heard(probe));
  probe.check(permission_dialogs() == 0, "without another dialog");
}

}  // namespace kq::probe
