// The JSON forms of menu payloads as the menu commands read them: optional fields, predefined
// values, item references and accelerator texts.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/menu/menu_model.hpp"
#include "native/menu_items.hpp"

namespace kq::commands::menu_payload {

// The accelerator a text names for this OS, or none without a text. Throws Failure.
std::optional<native::Accelerator> accelerator_of(const std::optional<std::string>& text);

// Fields of a JSON object as the payload forms read them: absent and null count as absent.
const boost::json::value* field(const boost::json::object& o, std::string_view key);
bool optional_string(const boost::json::object& o, std::string_view key);
bool optional_bool(const boost::json::object& o, std::string_view key);
bool optional_channel(const boost::json::object& o, std::string_view key);
// A field the checks above have accepted.
std::optional<std::string> string_of(const boost::json::object& o, std::string_view key);
bool bool_of(const boost::json::object& o, std::string_view key, bool fallback);

struct PredefinedValue {
  native::PredefinedKind kind;
  std::optional<native::AboutInfo> about;
};

// A predefined value: a kind's name, or {"About": metadata or null}.
std::optional<PredefinedValue> predefined_value(const boost::json::value& v);

// [rid, kind] with a known kind.
std::optional<std::pair<std::uint32_t, MenuKind>> item_reference(const boost::json::value& v);

}  // namespace kq::commands::menu_payload
