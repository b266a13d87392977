// The platform interface: what the application needs of the desktop and its web view. The GTK
// backend in gtk/ implements it; nothing outside that folder sees a toolkit type.
//
// Platform, Window and Webview are main-thread-only: every call but Platform::post (and
// is_main_thread) is made on the thread that runs the event loop, and the objects are released
// there (see main_thread.hpp, whose checks the backends run).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/http.hpp"
#include "base/posted_message.hpp"
#include "config/default_icon.hpp"
#include "native/dock_tile.hpp"
#include "native/geometry.hpp"
#include "native/menu_items.hpp"

namespace kq::native {

// --- Custom URL schemes -----------------------------------------------------------------------
// A request of a custom scheme is an http::Request whose headers and body are read only when the
// handler asks, on the main thread while the handler runs: a header by name or all of them; the
// body's size without copying it, then its bytes. Its answer is an http::Response ("Content-Type"
// sets the MIME type).

// Answers one scheme request. Callable once, from any thread; the answer is finished on the main
// thread and dropped when the request is no longer outstanding. A request that is never answered
// is finished as a failed load when its responder goes, so the page's fetch fails.
class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;
  virtual void respond(http::Response response) = 0;
};

// Runs on the main thread for every request of the scheme.
using SchemeHandler =
    std::function<void(http::Request request, std::shared_ptr<SchemeResponder> responder)>;

// --- Web views ---------------------------------------------------------------------------------
struct UserScript {
  std::string source;
  bool main_frame_only = true;
};

struct DragEvent {
  enum class Kind { Enter, Over, Drop, Leave };
  Kind kind;
  std::vector<std::string> paths;  // Enter and Drop
  double x = 0, y = 0;             // pointer position from the web view's top-left corner
};

// The script-message handler a web view registers in the bridge's script world, and only there:
// the bridge relay posts to it under this name.
inline constexpr std::string_view kMessageHandlerName = "ipc";

struct WebviewDescription {
  std::string label;
  std::string url;
  std::vector<UserScript> scripts;  // document-start scripts, in order
  // Runs in the isolated bridge world, main frame only, and posts to kMessageHandlerName.
  std::string bridge_relay_script;
  std::map<std::string, SchemeHandler> schemes;
  // Content rules (WebKit's JSON rule lists) whose loads the web process stops before they reach
  // the host (foreign_frame_rules); empty for none. They apply from the moment they are compiled
  // or loaded, a few milliseconds after the web view exists.
  std::string content_rules;
  // What the bridge relay posted to the message handler (anything else is dropped).
  std::function<void(kq::PostedMessage posted)> on_message;
  std::function<void(const DragEvent&)> on_drag;  // null: drags go to the page
  // A navigation of the main frame committed (false) or finished loading (true).
  std::function<void(bool finished, const std::string& url)> on_page_load;
  std::optional<std::string> user_agent;
  bool incognito = false;
  bool javascript_disabled = false;
  bool visible = true;
  bool focus = true;
};

// Main-thread-only.
class Webview {
 public:
  virtual ~Webview() = default;
  virtual const std::string& label() const = 0;
  virtual std::string url() const = 0;
  virtual void load_url(const std::string& url) = 0;
  virtual void reload() = 0;
  // How many documents the main frame has committed: one more for every navigation that commits
  // a new document (a reload, another page, the offline page shown in place of one), none for a
  // same-document history change (pushState, a fragment).
  virtual std::uint64_t committed_documents() const = 0;
  // Evaluates script in the main frame; `done` gets nothing on success or the error text.
  virtual void evaluate_script(const std::string& script,
                               std::function<void(std::optional<std::string>)> done) = 0;
  // Evaluates script in the bridge's script world of the main frame (where the relay runs:
  // WebviewDescription::bridge_relay_script), and ignores the outcome.
  virtual void evaluate_in_bridge_world(const std::string& script) = 0;
  // Runs `body` as the body of an async function in the main frame and reports the awaited
  // result as JSON text, or the error text.
  struct ScriptResult {
    std::optional<std::string> error;
    std::string json;
  };
  virtual void call_async_function(const std::string& body,
                                   std::function<void(ScriptResult)> done) = 0;
  // An argument of call_function, by name: a number, or a string of well-formed UTF-8.
  struct ScriptArgument {
    std::string name;
    std::variant<double, std::string> value;
  };
  // Calls `body` as the body of a function in the main frame with the arguments as its named
  // parameters, and ignores the outcome. The page compiles a body once, however often it is
  // called: what changes from call to call belongs in the arguments.
  virtual void call_function(const std::string& body, std::vector<ScriptArgument> arguments) = 0;
  // Runs one of the editing commands "Cut", "Copy", "Paste", "SelectAll", "Undo", "Redo".
  virtual void execute_editing_command(const std::string& command) = 0;
  virtual PhysicalPosition position() const = 0;  // relative to the window's content area
  virtual PhysicalSize size() const = 0;
  virtual void set_visible(bool visible) = 0;
  // Gives the web view the keyboard focus.
  virtual void focus() = 0;
  // Sets the page zoom factor (1 = 100 %).
  virtual void set_zoom(double factor) = 0;
  // Opens the system print dialog for the page.
  virtual void print() = 0;
  // Deletes the browsing data the web view's session keeps (website data, cookies and cache, and
  // the person's answers to the pages' permission requests); `done` runs once it is gone.
  virtual void clear_browsing_data(std::function<void()> done) = 0;
};

// --- Windows ------------------------------------------------------------------------------------
struct WindowDescription {
  std::string label;
  std::string title;
  LogicalSize inner_size;
  std::optional<LogicalSize> min_size, max_size;
  std::optional<LogicalPosition> position;  // top-left corner of the window
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, visible = true, focus = true;
  bool maximized = false, fullscreen = false;
  bool always_on_top = false;
};

// How insistently a window asks for the user's attention.
enum class Attention { Critical, Informational };

struct WindowEvents {
  // The user or a command asked to close. Return true to let the window be destroyed.
  std::function<bool()> on_close_requested;
  std::function<void()> on_destroyed;
  std::function<void(PhysicalSize)> on_resized;
  std::function<void(PhysicalPosition)> on_moved;
  std::function<void(bool focused)> on_focus_changed;
  std::function<void(double scale, PhysicalSize inner)> on_scale_changed;
  std::function<void(bool dark)> on_theme_changed;
};

// Main-thread-only.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual std::string title() const = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual PhysicalPosition inner_position() const = 0;
  virtual PhysicalPosition outer_position() const = 0;
  virtual double scale_factor() const = 0;
  virtual std::optional<Monitor> current_monitor() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_dark() const = 0;
  // What the window's configuration allows; the toolkit has no per-window switch for the first
  // two, so they gate the maximize and minimize commands.
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual void set_resizable(bool resizable) = 0;
  virtual void set_decorated(bool decorated) = 0;
  virtual void set_closable(bool closable) = 0;
  // Asks for a new inner size; the minimum size still holds.
  virtual void set_inner_size(LogicalSize size) = 0;
  // The smallest inner size the user may give the window; nothing removes the limit.
  virtual void set_min_inner_size(std::optional<LogicalSize> size) = 0;
  // Moves the window's top-left corner where the display server lets a client place it.
  virtual void set_outer_position(LogicalPosition position) = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void unminimize() = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;
  // Hides the window without destroying it; present() shows it again.
  virtual void hide() = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void toggle_fullscreen() = 0;
  virtual void present() = 0;
  // Runs `done` on the main thread once every change of state asked so far (minimizing,
  // maximizing, full screen, presenting) has been applied, so that what is read next is the new
  // state; at once when none is pending, and when the window goes.
  virtual void when_state_applied(std::function<void()> done) { done(); }
  // Shows a new window at its inner size and place, in front, with the keyboard focus.
  virtual void show() = 0;
  // Runs the close flow: asks on_close_requested, then destroys when it agrees.
  virtual void close() = 0;
  // Destroys the window and its web view without asking.
  virtual void destroy() = 0;
  // Creates the web view as the window's whole content.
  virtual std::shared_ptr<Webview> create_webview(WebviewDescription desc) = 0;

  // --- What some desktops can do and others cannot --------------------------------------------
  // Each call returns false, changing nothing, where the backend cannot do it (this default);
  // the command asking for it then fails as not supported here. A window of a backend that
  // cannot keep it on top is never on top.
  virtual bool is_always_on_top() const { return false; }
  // Keeps the window above the normal windows.
  virtual bool set_always_on_top(bool /*on_top*/) { return false; }
  // Shows the window on every workspace (space, virtual desktop).
  virtual bool set_visible_on_all_workspaces(bool /*all*/) { return false; }
  // Keeps the window's content out of screen captures and sharing.
  virtual bool set_content_protected(bool /*protect*/) { return false; }
  // Hides the pointer while the application runs, or shows it again.
  virtual bool set_cursor_visible(bool /*visible*/) { return false; }
  // Holds the pointer in place, so that its movements reach the page without it leaving.
  virtual bool set_cursor_grab(bool /*grab*/) { return false; }
  // Whether the window may be maximized (zoomed) or minimized by the user.
  virtual bool set_maximizable(bool /*maximizable*/) { return false; }
  virtual bool set_minimizable(bool /*minimizable*/) { return false; }
  // Moves the window with the pointer while the button pressed on it stays down.
  virtual bool start_dragging() { return false; }
  // Asks for attention, or with none withdraws the pending request.
  virtual bool request_user_attention(std::optional<Attention> /*attention*/) { return false; }
  // The application's badge and progress where the desktop shows them (the Dock tile); none
  // removes the badge.
  virtual bool set_badge(const std::optional<std::string>& /*badge*/) { return false; }
  virtual bool set_progress(const TileProgress& /*progress*/) { return false; }
};

// --- The platform -------------------------------------------------------------------------------
struct AboutInfo {
  std::string name;
  std::string version;
  std::optional<std::string> copyright;
  std::optional<std::string> authors;
  // The program's own icon, packed into it: shown where the system's icon theme has none (a
  // program run from its build folder).
  std::optional<config::RgbaImageView> icon;
};

// What menu activations reach outside the toolkit.
struct MenuHandlers {
  std::function<void(const std::string& id)> on_item;  // items that are not predefined
  std::function<void()> on_quit;                       // the Quit item, after the toolkit's part
  AboutInfo about;                                     // shown by the About item
};

// Main-thread-only, but for post and is_main_thread.
class Platform {
 public:
  virtual ~Platform() = default;

  // Enters the event loop; `on_ready` runs on the main thread once the loop is up. Returns the
  // exit code given to `exit`.
  virtual int run(std::function<void()> on_ready) = 0;
  // Stops the event loop with the given code.
  virtual void exit(int code) = 0;
  virtual bool is_main_thread() const = 0;
  // Queues work for the main thread; callable from any thread. Work posted after the event loop
  // has ended is dropped.
  virtual void post(std::function<void()> work) = 0;
  // Runs `work` on the main thread: at once when called there, else posted as by post().
  void on_main(std::function<void()> work) {
    if (is_main_thread()) {
      work();
    } else {
      post(std::move(work));
    }
  }

  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::optional<std::pair<double, double>> cursor_position() const = 0;
  // False where the display server keeps window and pointer positions to itself (Wayland): a
  // window cannot be placed or read its place, and the pointer has no screen position.
  virtual bool has_screen_positions() const = 0;

  virtual std::shared_ptr<Window> create_window(const WindowDescription& desc,
                                                WindowEvents events) = 0;

  // Installs the application menu.
  virtual void set_app_menu(const MenuDescription& menu, MenuHandlers handlers) = 0;
  // Shows the menu as a context menu in the window labelled `window_label`, at a position in the
  // window's logical coordinates or, without one, at the pointer. Items activate as in the
  // application menu. Nothing happens for a label that names no window.
  virtual void popup_menu(const std::string& window_label, const MenuDescription& menu,
                          std::optional<std::pair<double, double>> logical_position) = 0;
};

// The platform of this build. Throws Failure when the program cannot run here, such as when the
// folders it keeps website data in cannot be made or written. `program_name` is how the desktop
// names the program where it shows what the program sent it, such as a page's notifications.
std::unique_ptr<Platform> make_platform(const std::string& application_id,
                                        const std::string& program_name);

}  // namespace kq::native
