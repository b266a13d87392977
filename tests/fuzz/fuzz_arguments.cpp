// Arbitrary text as the payload of a call (JSON when it reads as JSON, a bytes payload otherwise),
// with the members "a", "b" and "c" each read as every argument type, the event family's included.
// A read gives exactly the member it was given when its type accepts the value, and an ArgError
// naming the key and the command when it does not; nothing else is thrown.
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/arguments.hpp"
#include "commands/channel/channel.hpp"
#include "commands/event/event_bus.hpp"
#include "outcome.hpp"

namespace {

namespace json = boost::json;
using namespace kq::bridge;
using namespace kq::commands;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Values compare as their text: a number such as 0e400 reads as NaN, which equals nothing.
bool same_json(const json::value& a, const json::value& b) {
  return json::serialize(a) == json::serialize(b);
}

// The member as `Args::required<T>`, or nothing when the read fails.
template <class T>
std::optional<T> required(const Args& args, std::string_view key) {
  try {
    return args.required<T>(key);
  } catch (const ArgError& error) {
    const std::string prefix = "invalid args `" + std::string(key) + "` for command `listen`: ";
    check(std::string_view(error.what()).starts_with(prefix));
    return std::nullopt;
  }
}

// An integer member as its decimal text read back into Int: the reference for the integer types.
template <class Int>
std::optional<Int> integer_reference(const json::value* v) {
  if (!v || !(v->is_int64() || v->is_uint64())) return std::nullopt;
  const std::string text = json::serialize(*v);
  Int out{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

template <class Int>
void check_integer(const Args& args, std::string_view key, const json::value* v) {
  check(required<Int>(args, key) == integer_reference<Int>(v));
}

// Letters and digits of ASCII, and "-", "/", ":" and "_".
bool ascii_event_name(std::string_view name) {
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void check_event_name(const Args& args, std::string_view key, const json::value* v) {
  const auto name = required<EventName>(args, key);
  check(name.has_value() == (v && v->is_string() && is_valid_event_name(v->get_string())));
  if (!v || !v->is_string()) return;
  const std::string_view text = v->get_string();
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) check(is_valid_event_name(text) == ascii_event_name(text));
  if (!name) return;
  check(name->value == text);
  // A valid name goes between quotes in a script as it is.
  check(text.find_first_of("'\"\\\n\r") == std::string_view::npos);
  check(text.find("\xE2\x80\xA8") == std::string_view::npos);
  check(text.find("\xE2\x80\xA9") == std::string_view::npos);
}

void check_event_target(const Args& args, std::string_view key, const json::value* v) {
  const auto target = required<EventTarget>(args, key);
  check(target.has_value() ==
        (v && std::holds_alternative<EventTarget>(EventTarget::from_json(*v))));
  if (!target) return;
  const auto again = EventTarget::from_json(target->to_json());
  check(std::holds_alternative<EventTarget>(again) && std::get<EventTarget>(again) == *target);
  const bool labelled =
      target->kind != EventTarget::Kind::Any && target->kind != EventTarget::Kind::App;
  check(labelled || target->label.empty());
  check(target_receives(*target, *target));
  check(target_receives(*target, EventTarget::any()) &&
        target_receives(EventTarget::any(), *target));
}

void check_member(const Args& args, std::string_view key, const json::value* v) {
  const auto any = required<json::value>(args, key);
  check(any.has_value() == (v != nullptr) && (!any || same_json(*any, *v)));

  const auto text = required<std::string>(args, key);
  check(text.has_value() == (v && v->is_string()) && (!text || *text == v->get_string()));
  const auto flag = required<bool>(args, key);
  check(flag.has_value() == (v && v->is_bool()) && (!flag || *flag == v->get_bool()));
  const auto object = required<json::object>(args, key);
  check(object.has_value() == (v && v->is_object()) && (!object || same_json(*object, *v)));
  const auto array = required<json::array>(args, key);
  check(array.has_value() == (v && v->is_array()) && (!array || same_json(*array, *v)));

  check_integer<std::uint32_t>(args, key, v);
  check_integer<std::int32_t>(args, key, v);
  check_integer<std::uint64_t>(args, key, v);
  check_integer<std::int64_t>(args, key, v);

  const auto number = required<double>(args, key);
  const bool finite = v && v->is_number() && std::isfinite(v->to_number<double>());
  check(number.has_value() == finite && (!number || *number == v->to_number<double>()));

  // A sequence decodes when every element does, to the elements in order.
  const auto list = required<std::vector<std::uint32_t>>(args, key);
  bool all_u32 = v && v->is_array();
  if (all_u32) {
    for (const json::value& item : v->get_array())
      all_u32 = all_u32 && integer_reference<std::uint32_t>(&item).has_value();
  }
  check(list.has_value() == all_u32);
  if (list) {
    for (std::size_t i = 0; i < list->size(); ++i)
      check((*list)[i] == integer_reference<std::uint32_t>(&v->get_array()[i]));
  }

  const auto channel = required<ChannelId>(args, key);
  check(channel.has_value() == (v && v->is_string() && parse_channel_id(v->get_string())));

  check_event_name(args, key, v);
  check_event_target(args, key, v);

  // An optional argument is absent for an absent or null member, and reads as required otherwise.
  try {
    const auto optional_text = args.optional<std::string>(key);
    check(!v || v->is_null() ? !optional_text : optional_text == text);
  } catch (const ArgError&) {
    check(v && !v->is_null() && !text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  InvokeRequest request;
  auto parsed = kq::fuzz::outcome([&] { return read_json(input); });
  if (auto* value = std::get_if<json::value>(&parsed)) {
    request.body = std::move(*value);
  } else {
    request.body = Bytes(input.begin(), input.end());
  }
  const Args args(request, "listen");

  for (std::string_view key : {"a", "b", "c"}) {
    if (std::holds_alternative<Bytes>(request.body)) {
      // Every read of a bytes payload fails, the optional ones too.
      check(!required<json::value>(args, key) && !required<EventTarget>(args, key));
      try {
        (void)args.optional<std::string>(key);
        check(false);
      } catch (const ArgError& error) {
        check(std::string_view(error.what()).ends_with("but the IPC call used a bytes payload"));
      }
      continue;
    }
    const json::object* members = std::get<json::value>(request.body).if_object();
    check_member(args, key, members ? members->if_contains(key) : nullptr);
  }
  return 0;
}
