/*
 * Decides which links leave the program and in what form. new_window_link_to_hand_off passes web
 * addresses on unchanged and sends mail links through mail_link_to_hand_off, which parses them and
 * builds a new link from the parts it accepts. An empty result means nothing is handed off.
 */
#include "native/external_link.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <array>

namespace kq::native {

namespace {

constexpr std::array<std::string_view, 4> kKeptFields = {"cc", "bcc", "subject", "body"};

// Setting bit 0x20 folds ASCII case, 'M' (0x4D) to 'm' (0x6D); the NUL tests keep a NUL from
// equalling a space.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x | 0x20) == (y | 0x20) && x != '\0' && y != '\0';
  });
}

// Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count as
// control characters.
bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

std::optional<std::string> mail_link_to_hand_off(std::string_view uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed || !same_name(parsed->scheme(), "mailto") || parsed->has_authority())
    return std::nullopt;
  // Checked after decoding, so that an encoded line feed (%0A) is caught too.
  const std::string addresses = parsed->path();  // decoded
  if (has_control(addresses)) return std::nullopt;

  // In a mailto: URI "+" is a plus sign, not a space.
  const boost::urls::encoding_opts literal_plus(false);
  boost::urls::url out;
  out.set_scheme("mailto");
  out.set_path(addresses);
  for (const auto& field : parsed->params(literal_plus)) {
    const auto kept =
        std::find_if(kKeptFields.begin(), kKeptFields.end(),
                     [&](std::string_view name) { return same_name(field.key, name); });
    if (kept == kKeptFields.end()) continue;
    // A body may hold line breaks (written as %0D%0A); no other field or address may.
    if (*kept != "body" && has_control(field.value)) return std::nullopt;
    // Takes the name from kKeptFields, so "SUBJECT" is written as "subject".
    out.params(literal_plus).append({*kept, field.value});
  }
  return std::string(out.buffer());
}

std::optional<std::string> new_window_link_to_hand_off(std::string_view uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return std::nullopt;
  if (same_name(parsed->scheme(), "mailto")) return mail_link_to_hand_off(uri);
  const bool web = same_name(parsed->scheme(), "http") || same_name(parsed->scheme(), "https");
  if (!web || !parsed->has_authority() || parsed->encoded_host().empty()) return std::nullopt;
  return std::string(uri);
}

}  // namespace kq::native
