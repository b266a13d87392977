/*
 * Turns JSON from menu commands into the values the menu model takes. Callers run the optional_
 * checks on a field first and then read it with string_of or bool_of, which rely on them.
 * predefined_value and item_reference check and read in one go and answer with no value when the
 * form is wrong, whereas accelerator_of can throw.
 */
#include "commands/menu/menu_payload.hpp"

#include <boost/json/array.hpp>

#include "bridge/arguments.hpp"
#include "commands/channel/channel.hpp"
#include "commands/menu/accelerator.hpp"

namespace kq::commands::menu_payload {

namespace json = boost::json;

// Only a missing text means no accelerator; an empty one still goes to the parser.
std::optional<native::Accelerator> accelerator_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_accelerator(*text, kThisOs);
}

// The pointer leads into the object, so it holds only while that object lives unchanged.
const json::value* field(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v == nullptr || v->is_null() ? nullptr : v;
}
bool optional_string(const json::object& o, std::string_view key) {
  const json::value* v = field(o, key);
  return v == nullptr || v->is_string();
}
bool optional_bool(const json::object& o, std::string_view key) {
  const json::value* v = field(o, key);
  return v == nullptr || v->is_bool();
}
// Tests only that the text parses; the parsed id is dropped.
bool optional_channel(const json::object& o, std::string_view key) {
  const json::value* v = field(o, key);
  return v == nullptr || (v->is_string() && commands::parse_channel_id(v->get_string()));
}
// get_string does not check the kind, so optional_string must have accepted the field first.
std::optional<std::string> string_of(const json::object& o, std::string_view key) {
  const json::value* v = field(o, key);
  if (v == nullptr) return std::nullopt;
  return std::string(v->get_string());
}
bool bool_of(const json::object& o, std::string_view key, bool fallback) {
  const json::value* v = field(o, key);
  return v == nullptr ? fallback : v->get_bool();
}

std::optional<PredefinedValue> predefined_value(const json::value& v) {
  if (v.is_string()) {
    if (auto kind = parse_predefined_name(v.get_string())) return PredefinedValue{*kind, {}};
    return std::nullopt;
  }
  const json::object* o = v.if_object();
  // A second key beside "About" makes the value invalid.
  if (o == nullptr || o->size() != 1 || !o->contains("About")) return std::nullopt;
  const json::value& meta = o->at("About");
  if (meta.is_null()) return PredefinedValue{native::PredefinedKind::About, {}};
  const json::object* m = meta.if_object();
  if (m == nullptr) return std::nullopt;
  // One field of the wrong kind refuses the whole value: {"name": 5} gives none. Unknown keys are
  // ignored.
  for (std::string_view key : {"name", "version", "shortVersion", "comments", "copyright",
                               "license", "website", "websiteLabel", "credits"})
    if (!optional_string(*m, key)) return std::nullopt;
  native::AboutInfo about;
  about.name = string_of(*m, "name").value_or("");
  about.version = string_of(*m, "version").value_or("");
  about.copyright = string_of(*m, "copyright");
  if (const json::value* authors = field(*m, "authors")) {
    const json::array* list = authors->if_array();
    if (list == nullptr) return std::nullopt;
    std::string joined;
    // ["A", "B"] becomes "A, B"; an empty list gives an empty string, not an absent one.
    for (const json::value& a : *list) {
      if (!a.is_string()) return std::nullopt;
      if (!joined.empty()) joined += ", ";
      joined += a.get_string();
    }
    about.authors = std::move(joined);
  }
  return PredefinedValue{native::PredefinedKind::About, std::move(about)};
}

// [7, "Submenu"] gives 7 and MenuKind::Submenu. Nothing is looked up here, so the id may name no
// resource.
std::optional<std::pair<std::uint32_t, MenuKind>> item_reference(const json::value& v) {
  const json::array* a = v.if_array();
  if (a == nullptr || a->size() != 2 || !(*a)[1].is_string()) return std::nullopt;
  auto kind = parse_menu_kind((*a)[1].get_string());
  if (!kind) return std::nullopt;
  // decode reports a bad id by throwing; it becomes the same empty answer as any other wrong form.
  try {
    return std::pair(bridge::ArgType<std::uint32_t>::decode((*a)[0]), *kind);
  } catch (const bridge::ArgReason&) {
    return std::nullopt;
  }
}

}  // namespace kq::commands::menu_payload
