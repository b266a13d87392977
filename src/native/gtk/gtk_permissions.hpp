// What a page may ask of the person on WebKitGTK: every permission request the web view raises
// is asked in a dialog of the program's own (WebKit's default is to deny without a word), once
// per kind and origin (native/permission_answers.hpp), and the page's notifications go to the
// desktop. Only files of this folder include toolkit headers.
#pragma once

#include "native/gtk/gtk_compat.hpp"

namespace kq::native::gtk {

class GtkPlatform;
class GtkWebviewImpl;

// Connects the web view's permission requests, permission queries and notifications.
void ask_for_permissions(GtkWebviewImpl& webview);

// Has the web context tell its pages the notification answers kept from earlier runs, so that a
// page reads them from Notification.permission before it asks.
void initialize_notification_answers(WebKitWebContext* context, GtkPlatform& platform);

}  // namespace kq::native::gtk
