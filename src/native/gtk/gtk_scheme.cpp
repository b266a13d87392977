// Custom URL schemes: answering their requests through the web view's handler (GtkPlatform
// registers them with WebKit and keeps the content rules).
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "base/payload_limits.hpp"
#include "native/gtk/gtk_object.hpp"
#include "native/gtk/gtk_platform.hpp"
#include "native/gtk/gtk_scheme.hpp"
#include "native/gtk/gtk_webview.hpp"
#include "native/scheme_responder.hpp"

namespace kq::native::gtk {

namespace {

// A request of a custom scheme as WebKit holds it, answered through OnceSchemeResponder.
class GtkSchemeRequest final : public PendingSchemeRequest {
 public:
  GtkSchemeRequest(WebKitURISchemeRequest* request, std::weak_ptr<GtkWebviewImpl> webview)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), webview_(std::move(webview)) {}
  GtkSchemeRequest(const GtkSchemeRequest&) = delete;
  GtkSchemeRequest& operator=(const GtkSchemeRequest&) = delete;

  bool outstanding() const override {
    const auto view = webview_.lock();
    return view && view->alive();
  }

  void finish(http::Response r) override {
    const gsize size = r.body.size();
    auto* body = new std::vector<std::uint8_t>(std::move(r.body));
    const GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
        body));
    const auto stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const auto owned = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    WebKitURISchemeResponse* response = owned.get();
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers) {
      if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0)
        webkit_uri_scheme_response_set_content_type(response, value.c_str());
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request_, response);
  }

  void fail() override {
    const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "dropped"));
    webkit_uri_scheme_request_finish_error(request_, error.get());
  }

  void release() override { g_object_unref(request_); }

 private:
  // A reference of our own, released by hand on the main thread: work posted after the loop has
  // ended is dropped on the posting thread, where an owning pointer would release it.
  WebKitURISchemeRequest* request_;
  std::weak_ptr<GtkWebviewImpl> webview_;
};

// The body of a scheme request, read on the main thread while the scheme handler runs.
//
// webkit_uri_scheme_request_get_http_body crashes the process when the body holds a Blob (see
// notes/webkitgtk-request-bodies.md), and nothing tells such a body apart before the call. The
// bridge therefore reads a body only for a request that carries the invoke key, which only the
// bridge's own script sends, and that script never sends a Blob.
struct SchemeBody {
  // Bodies up to kKeptBytes are read once, while counting, and kept for the reader.
  WebKitURISchemeRequest* request;
  std::optional<std::size_t> counted;
  std::optional<std::vector<std::uint8_t>> kept;

  std::optional<std::size_t> size(std::size_t limit) {
    kept.reset();
    counted.reset();
    const auto stream =
        GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) {
      kept.emplace();
      return counted = 0;
    }
    std::vector<std::uint8_t> small;
    std::array<std::uint8_t, kKeptBytes> chunk;
    std::size_t total = 0;
    while (total <= limit) {
      const gssize n = g_input_stream_read(
          stream.get(), chunk.data(), std::min(chunk.size(), limit + 1 - total), nullptr, nullptr);
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      total += static_cast<std::size_t>(n);
      if (total <= kKeptBytes) small.insert(small.end(), chunk.data(), chunk.data() + n);
    }
    if (total <= kKeptBytes) kept = std::move(small);
    return counted = total;
  }

  // A larger body is read again, straight into a buffer of its size: in WebKit's memory the
  // stream costs little to read twice, while each page of a buffer that grows as it is filled
  // costs a fault (a 16 MiB body measured 36-55 ms that way against 2.4-3.2 ms of reading).
  std::optional<std::vector<std::uint8_t>> read() {
    if (!counted && !size(std::numeric_limits<std::size_t>::max() - 1)) return std::nullopt;
    if (kept) return std::exchange(kept, std::nullopt);
    const auto stream =
        GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    std::vector<std::uint8_t> body(stream ? *counted : 0);
    std::size_t filled = 0;
    while (filled < body.size()) {
      const gssize n = g_input_stream_read(stream.get(), body.data() + filled, body.size() - filled,
                                           nullptr, nullptr);
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    body.resize(filled);
    return body;
  }
};

// Hands a request of a custom scheme to the web view's handler with a responder that finishes it
// on the main thread.
void dispatch_scheme_request(GtkWebviewImpl& webview, WebKitURISchemeRequest* request,
                             const SchemeHandler& handler) {
  http::Request r;
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) r.method = method;
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) r.url = uri;
  // The headers are converted to libsoup's form on the first call that asks for them (WebKit
  // keeps that form with the request), and copied into ours only when all are read: a handler
  // that needs only the URL costs nothing for them, one that needs a few names copies those.
  r.headers = http::RequestHeaders(
      [request](std::string_view name) -> std::optional<std::string> {
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* value =
            headers ? soup_message_headers_get_one(headers, std::string(name).c_str()) : nullptr;
        return value ? std::optional<std::string>(value) : std::nullopt;
      },
      [request] {
        http::Headers all;
        if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
          SoupMessageHeadersIter iter;
          soup_message_headers_iter_init(&iter, headers);
          const char* name;
          const char* value;
          while (soup_message_headers_iter_next(&iter, &name, &value)) all.add(name, value);
        }
        return all;
      });
  auto body = std::make_shared<SchemeBody>(SchemeBody{request, std::nullopt, std::nullopt});
  r.body = http::RequestBody([body](std::size_t limit) { return body->size(limit); },
                             [body] { return body->read(); });
  handler(std::move(r), std::make_shared<OnceSchemeResponder>(
                            webview.platform(),
                            std::make_shared<GtkSchemeRequest>(request, webview.weak_from_this())));
}

}  // namespace

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* webview =
      view != nullptr
          ? static_cast<GtkWebviewImpl*>(g_object_get_data(G_OBJECT(view), data_key::kWebview))
          : nullptr;
  const std::string name = webkit_uri_scheme_request_get_scheme(request);
  const SchemeHandler* handler = nullptr;
  if (webview != nullptr) {
    auto it = webview->desc().schemes.find(name);
    if (it != webview->desc().schemes.end()) handler = &it->second;
  }
  if (handler == nullptr || !*handler) {
    const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  dispatch_scheme_request(*webview, request, *handler);
}

}  // namespace kq::native::gtk
