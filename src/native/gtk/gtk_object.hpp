// Owning references to GLib objects, and the names under which the backend keeps its data on
// them.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace kq::native::gtk {

// One reference to a GObject, released when the pointer goes. How it got the reference is said
// where it is made: adopt() takes over one the caller owns (what a *_new function returns),
// ref() takes one of its own, ref_sink() sinks a floating one (what a widget constructor
// returns).
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr ref(T* object) {
    return GObjectPtr(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
  }
  static GObjectPtr ref_sink(T* object) {
    return GObjectPtr(object != nullptr ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
  }

  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Memory and boxed values GLib hands over, freed by the function that goes with them.
template <auto Free>
struct GFreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using GCharPtr = std::unique_ptr<char, GFreeWith<g_free>>;
using GErrorPtr = std::unique_ptr<GError, GFreeWith<g_error_free>>;
using GBytesPtr = std::unique_ptr<GBytes, GFreeWith<g_bytes_unref>>;
using GVariantPtr = std::unique_ptr<GVariant, GFreeWith<g_variant_unref>>;

// Keys of the data the backend attaches to toolkit objects (g_object_set_data).
namespace data_key {
inline constexpr char kWebview[] = "kq-webview";      // a WebKitWebView's GtkWebviewImpl
inline constexpr char kDownloads[] = "kq-downloads";  // a session whose downloads are refused
inline constexpr char kDrag[] = "kq-drag";            // a drop target's drag, owned by it
inline constexpr char kKind[] = "kq-kind";            // a predefined action's kind, plus one
inline constexpr char kItem[] = "kq-item";            // a Check item's action's item id
inline constexpr char kNotificationAnswers[] = "kq-notification-answers";  // a context told them
}  // namespace data_key

}  // namespace kq::native::gtk
