#include "bridge/arguments.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "base/failure.hpp"
#include "base/number_text.hpp"

namespace kq::bridge {
namespace json = boost::json;

namespace {

// What every packed value starts with: 16 random bytes drawn once per process.
const std::string& packed_tag() {
  static const std::string tag = [] {
    std::random_device random;
    std::string out(16, '\0');
    for (char& c : out) c = static_cast<char>(random() & 0xff);
    return out;
  }();
  return tag;
}

constexpr std::string_view kPackedMember = "rgba";

// How the top-level object's members are read: those named in `built` as they are, those named in
// `nulled` as null, and the others as they are when `others_built`, or not at all (left out, as if
// absent).
struct Selection {
  std::initializer_list<std::string_view> built;
  std::initializer_list<std::string_view> nulled;
  bool others_built = true;
};

// The handler of the one JSON reader: builds the value on a value stack, except for values it is
// told to skip, which are parsed (so every syntax error is found) but never stored.
class Reader {
 public:
  static constexpr std::size_t max_object_size = json::object::max_size();
  static constexpr std::size_t max_array_size = json::array::max_size();
  static constexpr std::size_t max_key_size = json::string::max_size();
  static constexpr std::size_t max_string_size = json::string::max_size();

  // `build` false: nothing is built. Otherwise the top-level object's members are read as
  // `selection` says, and with `pack` the byte arrays of "rgba" members are packed.
  Reader(bool build, Selection selection, bool pack = false)
      : build_(build), pack_(pack), selection_(selection) {
    for (const std::string_view name : selection_.built)
      longest_name_ = std::max(longest_name_, name.size());
    for (const std::string_view name : selection_.nulled)
      longest_name_ = std::max(longest_name_, name.size());
    if (build_) stack_.reset();
  }

  json::value release() { return stack_.release(); }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code&) {
    unpack();
    return open();
  }
  bool on_object_end(std::size_t n, json::error_code&) {
    const bool top = depth_ == 1;
    if (close()) stack_.push_object(top ? top_members_ : n);
    return true;
  }
  bool on_array_begin(json::error_code&) {
    unpack();
    const bool packs = packed_next_;
    open();
    if (packs && storing()) {
      packing_ = true;
      packed_ = packed_tag();
    }
    return true;
  }
  bool on_array_end(std::size_t n, json::error_code&) {
    const bool packed = std::exchange(packing_, false);
    if (!close()) return true;
    if (packed) {
      stack_.push_string(packed_);
      packed_.clear();
    } else {
      stack_.push_array(n);
    }
    return true;
  }
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    if (!storing()) return true;
    note_key(s);
    // A top-level key whose member may be left out is pushed once it is known to be kept.
    if (depth_ != 1 || selection_.others_built) stack_.push_chars(s);
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    if (!storing()) return true;
    note_key(s);
    packed_next_ = pack_ && member_ == kPackedMember;
    member_.clear();
    if (depth_ != 1) {
      stack_.push_key(s);
      return true;
    }
    const Skip skip = top_member_skip();
    if (skip != Skip::Left) {
      if (selection_.others_built)
        stack_.push_key(s);
      else
        stack_.push_key(key_);  // the whole key: it is a selected name
      ++top_members_;
    }
    skip_next_ = skip;
    key_.clear();
    return true;
  }
  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    unpack();
    if (storing() && skip_next_ == Skip::None) stack_.push_chars(s);
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code&) {
    unpack();
    if (scalar()) stack_.push_string(s);
    return true;
  }
  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(std::int64_t i, json::string_view, json::error_code&) {
    if (packing_ && i >= 0 && i <= 255) {
      packed_.push_back(static_cast<char>(i));
      return true;
    }
    unpack();
    if (scalar()) stack_.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, json::string_view, json::error_code&) {
    unpack();
    if (scalar()) stack_.push_uint64(u);
    return true;
  }
  bool on_double(double d, json::string_view, json::error_code&) {
    unpack();
    if (scalar()) stack_.push_double(d);
    return true;
  }
  bool on_bool(bool b, json::error_code&) {
    unpack();
    if (scalar()) stack_.push_bool(b);
    return true;
  }
  bool on_null(json::error_code&) {
    unpack();
    if (scalar()) stack_.push_null();
    return true;
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

 private:
  // How a value is skipped: not at all, read as null, or left out with its key.
  enum class Skip { None, AsNull, Left };

  bool storing() const { return build_ && skip_from_ == 0; }

  // How the top-level member whose key is in key_ is read.
  Skip top_member_skip() const {
    const auto named = [this](std::initializer_list<std::string_view> names) {
      return key_.size() <= longest_name_ &&
             std::find(names.begin(), names.end(), key_) != names.end();
    };
    if (named(selection_.built)) return Skip::None;
    if (named(selection_.nulled)) return Skip::AsNull;
    return selection_.others_built ? Skip::None : Skip::Left;
  }

  // A container opens; a skipped value starts skipping here.
  bool open() {
    packed_next_ = false;
    ++depth_;
    if (storing() && skip_next_ != Skip::None) {
      skip_from_ = depth_;
      skip_kind_ = std::exchange(skip_next_, Skip::None);
    }
    return true;
  }
  // A container closes: whether it is to be stored. The end of a value skipped as null stores its
  // null.
  bool close() {
    const std::size_t depth = depth_--;
    if (skip_from_ == 0) return build_;
    if (skip_from_ == depth) {
      skip_from_ = 0;
      if (skip_kind_ == Skip::AsNull) stack_.push_null();
    }
    return false;
  }
  // A scalar ends: whether to store it. A scalar skipped as null stores its null instead.
  bool scalar() {
    packed_next_ = false;
    if (!storing()) return false;
    const Skip skip = std::exchange(skip_next_, Skip::None);
    if (skip == Skip::AsNull) stack_.push_null();
    return skip == Skip::None;
  }
  // Top-level keys are kept only as far as needed to compare them with the selected names, and
  // keys at any depth as far as needed to compare them with the packed member's name.
  void note_key(json::string_view s) {
    if (depth_ == 1 && key_.size() <= longest_name_)
      key_.append(s.data(), std::min(s.size(), longest_name_ + 1 - key_.size()));
    if (pack_ && member_.size() <= kPackedMember.size())
      member_.append(s.data(), std::min(s.size(), kPackedMember.size() + 1 - member_.size()));
  }
  // The array being packed holds something other than a byte value after all: the bytes so far
  // become the values they were read from, and the array is read as it is.
  void unpack() {
    if (!packing_) return;
    packing_ = false;
    for (const char c : std::string_view(packed_).substr(packed_tag().size()))
      stack_.push_int64(static_cast<unsigned char>(c));
    packed_.clear();
  }

  json::value_stack stack_;
  const bool build_;
  const bool pack_;
  const Selection selection_;
  std::size_t longest_name_ = 0;  // of the selected names
  bool packed_next_ = false;      // the next value is a packed member's
  bool packing_ = false;          // the innermost open array is being packed into packed_
  std::string packed_;
  std::string member_;
  std::size_t depth_ = 0;
  std::size_t skip_from_ = 0;    // the depth of the skipped container being read; 0 when none
  Skip skip_kind_ = Skip::None;  // how that container is skipped
  Skip skip_next_ = Skip::None;  // how the next value is skipped
  std::size_t top_members_ = 0;  // the top-level object's members built so far
  std::string key_;              // the top-level key being read, as far as note_key keeps it
};

// Runs `text` through a parser as one complete document. On failure, throws the error and where
// reading stopped: "<reason> at line <line> column <column>".
void parse_document(json::basic_parser<Reader>& parser, std::string_view text) {
  json::error_code ec;
  std::size_t stopped = parser.write_some(true, text.data(), text.size(), ec);
  if (!ec && stopped < text.size()) ec = json::error::extra_data;
  if (!ec) {
    parser.write_some(false, nullptr, 0, ec);
    if (ec) stopped = text.size();
  }
  if (!ec) return;

  const std::string_view before = text.substr(0, stopped);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  throw Failure(ec.message() + " at line " + std::to_string(line) + " column " +
                std::to_string(stopped - line_start + 1));
}

json::parse_options reader_options() {
  json::parse_options options;
  options.max_depth = kMaxJsonDepth;
  return options;
}

json::value read_building(std::string_view text, Selection selection, bool pack = false) {
  json::basic_parser<Reader> parser(reader_options(), true, selection, pack);
  parse_document(parser, text);
  return parser.handler().release();
}

}  // namespace

json::value read_json(std::string_view text) {
  return read_building(text, {});
}

json::value read_json_skipping(std::string_view text, std::string_view skipped) {
  if (skipped.empty()) return read_json(text);
  return read_building(text, {.built = {}, .nulled = {skipped}});
}

json::value read_json_selecting(std::string_view text,
                                std::initializer_list<std::string_view> built,
                                std::initializer_list<std::string_view> nulled, bool pack) {
  return read_building(text, {.built = built, .nulled = nulled, .others_built = false}, pack);
}

namespace {

// The page's encoder writes image data first and with nothing between the tokens:
// `{"rgba":[n,n,...],...}`. Such an array is packed by a scan of its own, several times faster
// than the parser's number-by-number reading (1024 x 1024 pixels: 14 MiB of text), and the rest
// of the object is read as its own document. Whatever the scan does not take exactly (a blank, a
// number that is not a byte, a key the rest repeats, an error anywhere) is left to the parser, so
// the result, or the failure, is the parser's.
std::optional<json::value> read_leading_byte_array(std::string_view text) {
  constexpr std::string_view kHead = R"({"rgba":[)";
  if (!text.starts_with(kHead)) return std::nullopt;
  const std::string& tag = packed_tag();
  const char* at = text.data() + kHead.size();
  const char* const end = text.data() + text.size();
  // Written in place into the value's own string, sized for the longest array the text can hold:
  // at least two characters ("n,") for every byte but the last.
  json::string packed;
  packed.resize(tag.size() + static_cast<std::size_t>(end - at) / 2 + 1);
  char* out = std::copy(tag.begin(), tag.end(), packed.data());
  const auto digit = [&](unsigned& d) {
    return at != end && (d = static_cast<unsigned>(static_cast<unsigned char>(*at)) - '0') <= 9;
  };
  if (at != end && *at == ']') {
    ++at;
  } else {
    for (;;) {
      unsigned d = 0;
      if (!digit(d)) return std::nullopt;
      ++at;
      unsigned value = d;
      if (value != 0 && digit(d)) {
        ++at;
        value = value * 10 + d;
        if (digit(d)) {
          ++at;
          value = value * 10 + d;
        }
      }
      // A fourth digit, a leading zero, a fraction or a blank ends the scan below.
      if (value > 255 || at == end) return std::nullopt;
      *out++ = static_cast<char>(value);
      const char next = *at++;
      if (next == ']') break;
      if (next != ',') return std::nullopt;
    }
  }
  packed.resize(static_cast<std::size_t>(out - packed.data()));
  // The rest of the object: after "]", either its "}" or a "," and the next key.
  const std::string_view after(at, static_cast<std::size_t>(end - at));
  std::string rest = "{";
  if (after.starts_with('}')) {
    rest.append(after);
  } else if (after.starts_with(",\"")) {
    rest.append(after.substr(1));
  } else {
    return std::nullopt;
  }
  json::value others;
  try {
    others = read_building(rest, {}, true);
  } catch (const Failure&) {
    return std::nullopt;
  }
  json::object& members = others.as_object();
  if (members.contains(kPackedMember)) return std::nullopt;
  json::object object;
  object.reserve(members.size() + 1);
  object.emplace(kPackedMember, std::move(packed));
  for (auto& member : members) object.emplace(member.key(), std::move(member.value()));
  return json::value(std::move(object));
}

}  // namespace

json::value read_json_packing(std::string_view text) {
  if (std::optional<json::value> read = read_leading_byte_array(text)) return std::move(*read);
  return read_building(text, {}, true);
}

std::optional<std::string_view> packed_bytes(const json::value& value) {
  const json::string* text = value.if_string();
  if (text == nullptr) return std::nullopt;
  const std::string_view all(text->data(), text->size());
  if (!all.starts_with(packed_tag())) return std::nullopt;
  return all.substr(packed_tag().size());
}

void check_json(std::string_view text) {
  json::basic_parser<Reader> parser(reader_options(), false, Selection{});
  parse_document(parser, text);
}

std::string json_string_literal(std::string_view text) {
  return json::serialize(json::string(text));
}

namespace {

std::string float_text(double d) {
  std::string out = shortest_text(d);
  if (std::isfinite(d) && out.find_first_of(".eE") == std::string::npos) out += ".0";
  return out;
}

[[nodiscard]] ArgReason invalid_value(std::string found, std::string_view expected) {
  return ArgReason("invalid value: " + found + ", expected " + std::string(expected));
}

template <class Int>
Int decode_integer(const json::value& v, std::string_view expected) {
  using limits = std::numeric_limits<Int>;
  if (const std::int64_t* i = v.if_int64()) {
    if (std::cmp_less(*i, limits::min()) || std::cmp_greater(*i, limits::max()))
      throw invalid_value("integer `" + std::to_string(*i) + "`", expected);
    return static_cast<Int>(*i);
  }
  if (const std::uint64_t* u = v.if_uint64()) {
    if (std::cmp_greater(*u, limits::max()))
      throw invalid_value("integer `" + std::to_string(*u) + "`", expected);
    return static_cast<Int>(*u);
  }
  throw invalid_type(v, expected);
}

}  // namespace

std::string describe_json(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null:
      return "null";
    case json::kind::bool_:
      return v.get_bool() ? "boolean `true`" : "boolean `false`";
    case json::kind::int64:
      return "integer `" + std::to_string(v.get_int64()) + "`";
    case json::kind::uint64:
      return "integer `" + std::to_string(v.get_uint64()) + "`";
    case json::kind::double_:
      return "floating point `" + float_text(v.get_double()) + "`";
    case json::kind::string:
      return "string " + json::serialize(v);
    case json::kind::array:
      return "sequence";
    case json::kind::object:
      return "map";
  }
  return "value";
}

ArgReason invalid_type(const json::value& found, std::string_view expected) {
  return ArgReason("invalid type: " + describe_json(found) + ", expected " + std::string(expected));
}

std::string ArgType<std::string>::decode(const json::value& v) {
  if (const json::string* s = v.if_string()) return std::string(s->data(), s->size());
  throw invalid_type(v, "a string");
}

bool ArgType<bool>::decode(const json::value& v) {
  if (const bool* b = v.if_bool()) return *b;
  throw invalid_type(v, "a boolean");
}

std::uint32_t ArgType<std::uint32_t>::decode(const json::value& v) {
  return decode_integer<std::uint32_t>(v, "u32");
}
std::int32_t ArgType<std::int32_t>::decode(const json::value& v) {
  return decode_integer<std::int32_t>(v, "i32");
}
std::uint64_t ArgType<std::uint64_t>::decode(const json::value& v) {
  return decode_integer<std::uint64_t>(v, "u64");
}
std::int64_t ArgType<std::int64_t>::decode(const json::value& v) {
  return decode_integer<std::int64_t>(v, "i64");
}

double ArgType<double>::decode(const json::value& v) {
  if (const double* d = v.if_double()) {
    if (!std::isfinite(*d)) throw invalid_value("floating point `" + float_text(*d) + "`", "f64");
    return *d;
  }
  if (const std::int64_t* i = v.if_int64()) return static_cast<double>(*i);
  if (const std::uint64_t* u = v.if_uint64()) return static_cast<double>(*u);
  throw invalid_type(v, "f64");
}

json::object ArgType<json::object>::decode(const json::value& v) {
  if (const json::object* o = v.if_object()) return *o;
  throw invalid_type(v, "a map");
}

json::array ArgType<json::array>::decode(const json::value& v) {
  if (const json::array* a = v.if_array()) return *a;
  throw invalid_type(v, "a sequence");
}

Args::Args(const InvokeRequest& request, std::string_view command)
    : body_(&request.body), command_(command) {}

ArgError Args::error(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return ArgError(text);
}

const json::value* Args::member(std::string_view key) const {
  if (std::holds_alternative<Bytes>(*body_)) {
    throw error(key, "command " + std::string(command_) + " expected a value for key " +
                         std::string(key) + " but the IPC call used a bytes payload");
  }
  const json::object* members = std::get<json::value>(*body_).if_object();
  return members ? members->if_contains(key) : nullptr;
}

const json::value& Args::required_value(std::string_view key) const {
  const json::value* v = member(key);
  if (!v) {
    throw error(key,
                "command " + std::string(command_) + " missing required key " + std::string(key));
  }
  return *v;
}

const json::value* Args::optional_value(std::string_view key) const {
  const json::value* v = member(key);
  return v && !v->is_null() ? v : nullptr;
}

}  // namespace kq::bridge
