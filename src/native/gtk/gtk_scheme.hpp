// The custom schemes' requests on WebKitGTK, answered by the handler of the web view that made
// them. Only files of this folder include toolkit headers.
#pragma once

#include "native/gtk/gtk_compat.hpp"

namespace kq::native::gtk {

// WebKit's callback of a registered scheme: hands the request to its web view's handler of the
// scheme, or fails it with "no handler".
void serve_scheme_request(WebKitURISchemeRequest* request, gpointer);

}  // namespace kq::native::gtk
