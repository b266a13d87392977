// The GTK + WebKitGTK implementation of the platform interface: the application and its
// event loop. Only files of this folder include toolkit headers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "native/gtk/gtk_compat.hpp"
#include "native/gtk/gtk_memory_watch.hpp"
#include "native/gtk/gtk_menus.hpp"
#include "native/gtk/gtk_object.hpp"
#include "native/main_queue.hpp"
#include "native/permission_answers.hpp"
#include "native/platform.hpp"

namespace kq::native::gtk {

class GtkWindowImpl;
struct TestSeam;

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(std::string application_id);

  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  bool is_main_thread() const override;
  void post(std::function<void()> work) override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  std::optional<std::pair<double, double>> cursor_position() const override;
  bool has_screen_positions() const override;
  bool on_wayland() const { return on_wayland_; }
  // Whether windows leave their title bars to the session (see gtk_compat.hpp).
  bool session_decorates_windows() const;
  std::shared_ptr<Window> create_window(const WindowDescription& desc,
                                        WindowEvents events) override;
  void set_app_menu(const MenuDescription& menu, MenuHandlers handlers) override;
  void popup_menu(const std::string& window_label, const MenuDescription& menu,
                  std::optional<std::pair<double, double>> logical_position) override;

  GtkApplication* app() const { return app_.get(); }
  // The menus' actions, which every window holds as its "app" group.
  GActionGroup* actions() const { return G_ACTION_GROUP(actions_.get()); }
  GMenuModel* menu_model() const { return G_MENU_MODEL(menu_model_.get()); }
  // The window that has the keyboard focus, or the most recent one.
  GtkWindowImpl* active_window() const;
  void forget_window(GtkWindowImpl* window);

  // Handlers of the custom schemes, looked up per web view.
  void ensure_scheme(const std::string& scheme);
  // Has `manager` apply a content rule list (WebKit's JSON rules), compiled once per list and
  // kept in the program's cache folder: loaded from there when it was compiled before, else
  // compiled. Both are asynchronous; the web view's loads go on meanwhile.
  void add_content_rules(WebKitUserContentManager* manager, const std::string& rules);

#if KQ_GTK4
  // The shortcuts of the application menu's accelerators, shared by every window
  // (gtk_platform_gtk4.cpp).
  GListStore* shortcuts();
  // The persistent network session every web view that is not private shares: website data,
  // cookies included, kept between runs in the program's data and cache folders
  // ($XDG_DATA_HOME/<identifier>/webkit, $XDG_CACHE_HOME/<identifier>/webkit).
  WebKitNetworkSession* network_session();
#endif
  // Runs the application menu's accelerator that a key press (its key and modifiers) is, if any,
  // or only the accelerator of the predefined item `only`. A GTK 3 window asks once the focused
  // web view has left the key unhandled (GTK 4's shortcuts act by themselves); a full-screen
  // window asks for Toggle Full Screen's before its page has the key.
  bool activate_shortcut(guint keyval, GdkModifierType state,
                         std::optional<PredefinedKind> only = std::nullopt);
  // The web context of every web view: its custom schemes and spell checking. On WebKitGTK 4.1,
  // which has no network session, it also holds the persistent website data (the same folders
  // as above); a private web view keeps its data in memory instead (gtk_platform_gtk<N>.cpp).
  WebKitWebContext* web_context();
  // Makes those folders, and the program's folders above them, readable by the user alone
  // before the session exists. Throws Failure naming a folder that cannot be made or written.
  void prepare_data_folders() const;
  // A web view has loaded a page (or the offline page): what no first page needs is set up now.
  void page_loaded();
  // A web view had a key press, click or touch: what holds this thread a while waits for a pause.
  void input_seen() {
    last_input_us_ = g_get_monotonic_time();
  }
  // The watch that ends a web content process holding too much memory; started with the first
  // web view.
  GtkMemoryWatch& memory_watch() {
    return memory_watch_;
  }

  // The person's answers to the pages' permission requests: kept in the program's data folder
  // beside the website data, or, for private web views, in memory for this run.
  const std::shared_ptr<PermissionAnswers>& permission_answers(bool incognito);

  // The "app." action of a Check item: a boolean state that draws its tick, set to the item's
  // state. The state follows the menu model, which owns it: activating the action reports the
  // item like any other, the model toggles it, and the menu installed again brings the new state.
  std::string check_action(const MenuItemDescription& item);

 private:
  friend struct TestSeam;  // the window tests' view of the menus (gtk_test_seam.cpp)

  void start_application();
  static void on_activate(GtkApplication*, gpointer self);
  void run_predefined(PredefinedKind kind);
  void install_actions();
  // The menu's accelerators as the toolkit's windows take them (gtk_platform_gtk<N>.cpp).
  void install_shortcuts();
  // The program's folder under `base`, and its web view's folder in that.
  std::string program_folder(const char* base) const;
  std::string webkit_folder(const char* base) const;

  std::string application_id_;
  GObjectPtr<GtkApplication> app_;  // released last
  std::function<void()> on_ready_;
  int exit_code_ = 0;
  bool on_x11_ = false;  // set before the loop starts; read from any thread after
  bool on_wayland_ = false;
  GObjectPtr<GMenu> menu_model_;
  MenuHandlers menu_handlers_;
  std::vector<GtkWindowImpl*> windows_;  // in creation order; owned by the application
  std::vector<std::string> schemes_;
  // A content rule list by its identifier: compiled, or the managers waiting for it.
  struct FilterUnref {
    void operator()(WebKitUserContentFilter* filter) const {
      webkit_user_content_filter_unref(filter);
    }
  };
  struct RuleList {
    std::unique_ptr<WebKitUserContentFilter, FilterUnref> filter;
    std::vector<GObjectPtr<WebKitUserContentManager>> waiting;
    std::string rules;
    bool failed = false;
  };
  void rule_list_ready(const std::string& identifier, WebKitUserContentFilter* filter);
  GObjectPtr<WebKitUserContentFilterStore> rule_store_;
  std::unordered_map<std::string, RuleList> rule_lists_;
#if KQ_GTK4
  GObjectPtr<WebKitNetworkSession> session_;
  GObjectPtr<GListStore> shortcuts_;
#else
  GObjectPtr<WebKitWebContext> context_;
#endif
  void load_dictionaries_after(std::chrono::milliseconds delay);
  bool spell_checking_scheduled_ = false;
  gint64 last_input_us_ = 0;  // g_get_monotonic_time() of the latest press in any web view
  std::vector<MenuShortcut> menu_shortcuts_;
  GObjectPtr<GSimpleActionGroup> actions_;
  std::unordered_map<std::string, std::string> check_actions_;  // item id -> action name
  MainQueue posted_;
  GtkMemoryWatch memory_watch_;
  PermissionAnswerSets permission_answers_;
};

}  // namespace kq::native::gtk
