// Arbitrary text through the page JSON readers. Reading, checking and reading with the top-level
// "payload" skipped fail alike, with the same text; the value read agrees with the JSON library's
// own parser under the same options, skipping only turns the top-level payloads into null, and
// packing only turns "rgba" byte arrays into packed values that hold the same bytes.
#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/arguments.hpp"
#include "outcome.hpp"

namespace {

// `value` with every packed value turned back into the array of numbers it was read from.
void unpack(boost::json::value& value) {
  if (const auto bytes = kq::bridge::packed_bytes(value)) {
    boost::json::array numbers;
    for (const char c : *bytes) numbers.emplace_back(static_cast<unsigned char>(c));
    value = std::move(numbers);
  } else if (auto* array = value.if_array()) {
    for (auto& item : *array) unpack(item);
  } else if (auto* object = value.if_object()) {
    for (auto& member : *object) unpack(member.value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = boost::json;
  using namespace kq::bridge;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto read = kq::fuzz::outcome([&] { return read_json(text); });
  const auto checked = kq::fuzz::failure_of([&] { check_json(text); });
  const auto skipped = kq::fuzz::outcome([&] { return read_json_skipping(text, "payload"); });
  auto packed = kq::fuzz::outcome([&] { return read_json_packing(text); });
  const auto selected = kq::fuzz::outcome([&] {
    return read_json_selecting(text, {"cmd", "a"}, {"payload"});
  });

  json::parse_options options;
  options.max_depth = kMaxJsonDepth;
  json::error_code ec;
  const json::value reference = json::parse(text, ec, {}, options);

  if (const auto* failure = std::get_if<std::string>(&read)) {
    if (!ec) __builtin_trap();
    if (!failure->starts_with(ec.message() + " at line ")) __builtin_trap();
    if (checked != *failure) __builtin_trap();
    const auto* skipped_failure = std::get_if<std::string>(&skipped);
    if (!skipped_failure || *skipped_failure != *failure) __builtin_trap();
    const auto* packed_failure = std::get_if<std::string>(&packed);
    if (!packed_failure || *packed_failure != *failure) __builtin_trap();
    const auto* selected_failure = std::get_if<std::string>(&selected);
    if (!selected_failure || *selected_failure != *failure) __builtin_trap();
    return 0;
  }
  if (ec || checked || !std::holds_alternative<json::value>(skipped) ||
      !std::holds_alternative<json::value>(packed) ||
      !std::holds_alternative<json::value>(selected))
    __builtin_trap();

  // Compared as text: numbers such as 0e400 read as NaN, which equals nothing.
  const json::value& value = std::get<json::value>(read);
  if (json::serialize(value) != json::serialize(reference)) __builtin_trap();
  // Duplicate keys collapse the same way in both, and every top-level payload reads as null,
  // whichever of them is kept.
  json::value expected = value;
  if (json::object* object = expected.if_object()) {
    if (json::value* payload = object->if_contains("payload")) *payload = nullptr;
  }
  if (json::serialize(std::get<json::value>(skipped)) != json::serialize(expected))
    __builtin_trap();
  // Selected: of a top-level object only "cmd", "a" and a null "payload" are left.
  json::value kept = expected;
  if (json::object* object = kept.if_object()) {
    json::object only;
    for (const auto& member : *object) {
      if (member.key() == "cmd" || member.key() == "a" || member.key() == "payload")
        only[member.key()] = member.value();
    }
    kept = std::move(only);
  }
  if (json::serialize(std::get<json::value>(selected)) != json::serialize(kept)) __builtin_trap();
  json::value& unpacked = std::get<json::value>(packed);
  unpack(unpacked);
  if (json::serialize(unpacked) != json::serialize(value)) __builtin_trap();
  return 0;
}
