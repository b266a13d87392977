// The web view of a window on WebKitGTK. Only files of this folder include toolkit headers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/gtk/gtk_compat.hpp"
#include "native/gtk/gtk_object.hpp"
#include "native/offline_page.hpp"
#include "native/platform.hpp"

namespace kq::native::gtk {

class GtkPlatform;
class GtkWindowImpl;

// The web view of a window: a WebKitWebView filling the window's content area.
class GtkWebviewImpl final : public Webview, public std::enable_shared_from_this<GtkWebviewImpl> {
 public:
  GtkWebviewImpl(GtkPlatform& platform, GtkWindowImpl& window, WebviewDescription desc);
  ~GtkWebviewImpl() override;

  const std::string& label() const override { return desc_.label; }
  std::string url() const override;
  void load_url(const std::string& url) override;
  void reload() override;
  std::uint64_t committed_documents() const override { return committed_documents_; }
  void evaluate_script(const std::string& script,
                       std::function<void(std::optional<std::string>)> done) override;
  void call_async_function(const std::string& body,
                           std::function<void(ScriptResult)> done) override;
  void call_function(const std::string& body, std::vector<ScriptArgument> arguments) override;
  void evaluate_in_bridge_world(const std::string& script) override;
  void execute_editing_command(const std::string& command) override;
  PhysicalPosition position() const override;
  PhysicalSize size() const override;
  void set_visible(bool visible) override;
  void focus() override;
  void set_zoom(double factor) override;
  void print() override;
  void clear_browsing_data(std::function<void()> done) override;  // gtk_permissions.cpp

  // Builds the WebKitWebView and its container; returns the widget to put in the window.
  GtkWidget* build();
  // Called when the window goes away; later calls report that the web view is gone.
  void detach();
  // Gives the page its beforeunload say before it goes: `then` runs once the page lets it go
  // (at once when there is no page to ask), and never when the user chose to stay, however long
  // they take. A request while one is pending joins it. Only a web process WebKit reports
  // unresponsive, with no dialog up, is closed without the page's answer.
  void try_close(std::function<void()> then);
  bool alive() const { return static_cast<bool>(view_); }
  WebKitWebView* view() const { return view_.get(); }
  const WebviewDescription& desc() const { return desc_; }
  GtkPlatform& platform() const { return platform_; }
  GtkWindowImpl& window() const { return window_; }

 private:
  static void on_message(WebKitUserContentManager*, ScriptMessage message, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  void ask_to_leave(WebKitScriptDialog* request);
  void page_answered();
  void finish_close();
  void end_close_attempt();
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                 gpointer self);
  static gboolean on_load_failed_with_tls_errors(WebKitWebView*, char* uri, GTlsCertificate*,
                                                 GTlsCertificateFlags, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  void hand_off(WebKitNavigationAction* action,
                std::optional<std::string> (*link_for)(std::string_view));
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer self);
  // The steps of build(), in order.
  // The content manager with the page's scripts, its content rules and the bridge's relay and
  // message handler.
  GObjectPtr<WebKitUserContentManager> user_content();
  // The WebKitWebView itself, in its website data: the shared persistent data or, for a private
  // web view, data of its own in memory (gtk_webview_gtk<N>.cpp).
  void create_view(WebKitUserContentManager* content);
  // No file is ever downloaded.
  void refuse_downloads();
  void apply_settings();
  void connect_signals();
  // The box that holds the view in the window, which takes its input and drags.
  GtkWidget* make_container();
  // The drop target of file drags, written per toolkit (gtk_drop_target_gtk<N>.cpp).
  void install_drop_target(GtkWidget* container);
  // Counts the user's presses of keys and buttons before the page sees them
  // (gtk_webview_gtk<N>.cpp).
  void count_input(GtkWidget* container);
  void pressed();

  GtkPlatform& platform_;
  GtkWindowImpl& window_;
  WebviewDescription desc_;
  GObjectPtr<WebKitWebView> view_;  // while attached
  // Shows the program's own page for `reason` as the content of `uri`.
  void show_own_page(OfflineReason reason, const std::string& uri);
  void watch_network();  // from the first failed load or own page on
  void start_retry_timer(std::chrono::seconds delay);

  struct Closing {
    std::function<void()> then;  // while a close is pending: what runs once the page lets it go
    unsigned attempt = 0;        // counts attempts, so a late answer to an old one is ignored
    bool page_closed = false;    // WebKit emitted "close" during the attempt
    std::optional<bool> answer;  // the user's answer to the leave dialog: true to leave
    bool dialog_up = false;      // the leave dialog is showing
    guint watch = 0;             // the source that looks for an unresponsive web process
  } closing_;
  std::uint64_t input_ = 0;    // presses of keys and buttons the view has had
  guint32 last_key_time_ = 0;  // GTK 3: of the key press counted last
  std::uint64_t handed_off_input_ = ~std::uint64_t{0};  // the press the last mail link used
  bool load_failed_ = false;                            // the current load failed
  std::string committed_uri_;                           // the address of the page shown
  std::uint64_t committed_documents_ = 0;               // main-frame commits so far
  guint retry_source_ = 0;                              // the offline page's retry timer
  bool watching_network_ = false;                       // connected to the network monitor
  OfflineRetry retry_;
};

}  // namespace kq::native::gtk
