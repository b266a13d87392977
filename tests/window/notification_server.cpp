// A desktop notification service of the test's own on the session bus
// (org.freedesktop.Notifications): every notification it is sent is appended to the file named
// by its argument as one line, "<id>|<app name>|<icon>|<summary>|<body>|<actions>|<hint names>",
// and a closing as "closed <id>". The test plays the person through two methods of its own
// interface, org.karvelqorva.TestNotifications: Click(id) emits ActionInvoked(id, "default") and
// Dismiss(id) NotificationClosed(id, 2), as a desktop does when the person clicks or dismisses.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kIntrospection = R"(<node>
<interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface>
<interface name="org.karvelqorva.TestNotifications">
  <method name="Click"><arg type="u" direction="in"/></method>
  <method name="Dismiss"><arg type="u" direction="in"/></method>
</interface>
</node>)";

const char* g_record = nullptr;
guint32 g_next_id = 0;

void record(const std::string& line) {
  FILE* f = std::fopen(g_record, "a");
  if (f == nullptr) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

void emit(GDBusConnection* bus, const char* signal, GVariant* args) {
  g_dbus_connection_emit_signal(bus, nullptr, kPath, "org.freedesktop.Notifications", signal, args,
                                nullptr);
}

void on_call(GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* args, GDBusMethodInvocation* call, gpointer) {
  const std::string m = method;
  if (m == "GetCapabilities") {
    const gchar* caps[] = {"actions", "body", "icon-static", nullptr};
    g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
  } else if (m == "GetServerInformation") {
    g_dbus_method_invocation_return_value(call,
                                          g_variant_new("(ssss)", "test", "test", "1", "1.2"));
  } else if (m == "Notify") {
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    g_variant_get(args, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                  &hints, &timeout);
    const guint32 id = replaces != 0 ? replaces : ++g_next_id;
    std::string line =
        std::to_string(id) + "|" + app + "|" + icon + "|" + summary + "|" + body + "|";
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) line += std::string(action) + ",";
    line += "|";
    const gchar* hint = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(hints, "{&sv}", &hint, &value)) {
      line += hint;
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        line += std::string("=") + g_variant_get_string(value, nullptr);
      line += ",";
      g_variant_unref(value);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    record(line);
    g_dbus_method_invocation_return_value(call, g_variant_new("(u)", id));
  } else if (m == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(args, "(u)", &id);
    record("closed " + std::to_string(id));
    emit(bus, "NotificationClosed", g_variant_new("(uu)", id, 3u));
    g_dbus_method_invocation_return_value(call, nullptr);
  } else if (m == "Click" || m == "Dismiss") {
    guint32 id = 0;
    g_variant_get(args, "(u)", &id);
    if (m == "Click") {
      emit(bus, "ActionInvoked", g_variant_new("(us)", id, "default"));
    } else {
      emit(bus, "NotificationClosed", g_variant_new("(uu)", id, 2u));
    }
    g_dbus_method_invocation_return_value(call, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <record file>\n", argv[0]);
    return 2;
  }
  g_record = argv[1];
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "notification server: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
  for (GDBusInterfaceInfo** i = node->interfaces; *i != nullptr; ++i)
    g_dbus_connection_register_object(bus, kPath, *i, &vtable, nullptr, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) { record("ready"); },
      +[](GDBusConnection*, const gchar*, gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
      },
      loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
