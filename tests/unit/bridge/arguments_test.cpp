/*
 * Checks how a call's arguments are decoded from its JSON body and how the JSON readers build,
 * skip, select or pack members of a text. The decoding tests wrap a request in Args, read a key
 * with required or optional, and compare the whole error text, so a change of wording fails here.
 * The reader tests take read_json as the reference: on bad input the variants must throw the same
 * Failure text, position included. On good input they may differ from it only in the members they
 * leave out, null or pack.
 */
#include "bridge/arguments.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include <functional>
#include <tuple>

#include "base/failure.hpp"

namespace kq::bridge {
namespace {

namespace json = boost::json;

// An argument type with a rule of its own.
struct EvenNumber {
  std::uint32_t value;
};

}  // namespace

// A specialization has to stand in a namespace that encloses the primary template, so the unnamed
// namespace is closed before it and reopened after it. It also has to come before the first use
// that would instantiate ArgType for EvenNumber.
template <>
struct ArgType<EvenNumber> {
  static EvenNumber decode(const boost::json::value& v) {
    // Decoding as u32 comes first, so a wrong type or range is reported in the words for u32
    // before the rule is looked at: "x" gives `invalid type: string "x", expected u32`.
    const std::uint32_t n = ArgType<std::uint32_t>::decode(v);
    // The exception holds the bare reason; the key and the command are put in front further up. A
    // 3 under `n` ends as "invalid args `n` for command `emit`: the number must be even".
    if (n % 2) throw ArgReason("the number must be even");
    return {n};
  }
};

namespace {

// The payload must be valid JSON, since json::parse throws otherwise. Tests of malformed text hand
// it straight to the readers instead.
InvokeRequest with_json(std::string_view payload) {
  InvokeRequest request;
  request.body = json::parse(payload);
  return request;
}

// The three byte values do not matter. What counts is that the body holds Bytes and not a JSON
// value, so there is no object to look a key up in.
InvokeRequest with_bytes() {
  InvokeRequest request;
  request.body = Bytes{1, 2, 3};
  return request;
}

// The error text of `read`, or "" when it succeeds.
std::string error_of(const InvokeRequest& request, const std::function<void(const Args&)>& read) {
  try {
    // The command name is fixed here, which is why the expected texts in DecodingFailures name
    // `listen`. An exception other than ArgError passes through and fails the test.
    read(Args(request, "listen"));
    return "";
  } catch (const ArgError& e) {
    return e.what();
  }
}

TEST(Args, DecodingFailures) {
  using Read = std::function<void(const Args&)>;
  // One reading of the key "event". The reason is the text after the common prefix, which the loop
  // adds.
  struct Case {
    std::string payload;  // empty: a bytes payload
    Read read;
    std::string reason;
  };
  // The readers drop the decoded value, as only the exception matters. Each names one target type,
  // and that type decides the "expected ..." part of the text.
  const Read u32 = [](const Args& a) { a.required<std::uint32_t>("event"); };
  const Read i32 = [](const Args& a) { a.required<std::int32_t>("event"); };
  const Read u64 = [](const Args& a) { a.required<std::uint64_t>("event"); };
  const Read i64 = [](const Args& a) { a.required<std::int64_t>("event"); };
  const Read f64 = [](const Args& a) { a.required<double>("event"); };
  const Read str = [](const Args& a) { a.required<std::string>("event"); };
  const Read boolean = [](const Args& a) { a.required<bool>("event"); };
  const Read object = [](const Args& a) { a.required<json::object>("event"); };
  const Read list = [](const Args& a) { a.required<std::vector<std::uint32_t>>("event"); };
  // json::value takes a value of any kind, but the key must still be there: a body of `null` is no
  // object, so it reports a missing key.
  const Read any = [](const Args& a) { a.required<json::value>("event"); };
  // optional forgives an absent or null value and nothing more. A bytes payload and a value of the
  // wrong type still throw, as the rows with this reader show.
  const Read opt = [](const Args& a) { a.optional<std::string>("event"); };
  // The integer rows sit one step outside each range: 4294967296 is 2^32 for u32, -2147483649 is
  // one below the i32 minimum, and 9223372036854775808 is 2^63 for i64. A number written with a
  // point or an exponent counts as floating point even when it is whole, so 2.0 is refused for
  // i64. 1e999 overflows to infinity, which f64 refuses as a value, not as a type.
  const Case cases[] = {
      {"{}", str, "command listen missing required key event"},
      {"[1]", str, "command listen missing required key event"},
      {"null", any, "command listen missing required key event"},
      {"", str,
       "command listen expected a value for key event but the IPC call used a bytes payload"},
      {"", opt,
       "command listen expected a value for key event but the IPC call used a bytes payload"},
      {R"({"event":"abc"})", u32, R"(invalid type: string "abc", expected u32)"},
      {R"({"event":"a\"b\n"})", boolean, R"(invalid type: string "a\"b\n", expected a boolean)"},
      {R"({"event":-1})", u32, "invalid value: integer `-1`, expected u32"},
      {R"({"event":4294967296})", u32, "invalid value: integer `4294967296`, expected u32"},
      {R"({"event":2147483648})", i32, "invalid value: integer `2147483648`, expected i32"},
      {R"({"event":-2147483649})", i32, "invalid value: integer `-2147483649`, expected i32"},
      {R"({"event":-1})", u64, "invalid value: integer `-1`, expected u64"},
      {R"({"event":9223372036854775808})", i64,
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"event":1.5})", u32, "invalid type: floating point `1.5`, expected u32"},
      {R"({"event":2.0})", i64, "invalid type: floating point `2.0`, expected i64"},
      {R"({"event":1e20})", u64, "invalid type: floating point `1e+20`, expected u64"},
      {R"({"event":1e999})", f64, "invalid value: floating point `inf`, expected f64"},
      {R"({"event":true})", f64, "invalid type: boolean `true`, expected f64"},
      {R"({"event":false})", str, "invalid type: boolean `false`, expected a string"},
      {R"({"event":null})", str, "invalid type: null, expected a string"},
      {R"({"event":5})", str, "invalid type: integer `5`, expected a string"},
      {R"({"event":[]})", object, "invalid type: sequence, expected a map"},
      {R"({"event":{}})", list, "invalid type: map, expected a sequence"},
      {R"({"event":[1,-2]})", list, "invalid value: integer `-2`, expected u32"},
      {R"({"event":{}})", opt, "invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    // An empty payload can mark the bytes case because empty text is not valid JSON, so it could
    // not stand for a JSON body anyway.
    const InvokeRequest request = c.payload.empty() ? with_bytes() : with_json(c.payload);
    EXPECT_EQ(error_of(request, c.read), "invalid args `event` for command `listen`: " + c.reason)
        << c.payload;
  }
}

TEST(Args, DecodedValues) {
  // The numbers are the outermost ones each type accepts, the counterpart of the out-of-range rows
  // above: 4294967295 for u32, -2147483648 for i32, 18446744073709551615 for u64 and
  // -9223372036854775808 for i64.
  const InvokeRequest request = with_json(
      R"({"s":"x","b":true,"u":4294967295,"i":-2147483648,"big":18446744073709551615,)"
      R"("neg":-9223372036854775808,"f":3,"g":0.25,"o":{"k":1},"l":[1,2],"n":null,"a":[1,"x"]})");
  const Args args(request, "cmd");
  EXPECT_EQ(args.required<std::string>("s"), "x");
  EXPECT_TRUE(args.required<bool>("b"));
  EXPECT_EQ(args.required<std::uint32_t>("u"), 4294967295u);
  // 2147483648 does not fit a 32-bit int, so the minimum is written as a difference to keep the
  // expression an int.
  EXPECT_EQ(args.required<std::int32_t>("i"), -2147483647 - 1);
  EXPECT_EQ(args.required<std::uint64_t>("big"), 18446744073709551615u);
  EXPECT_EQ(args.required<std::int64_t>("neg"), INT64_MIN);
  // An integer is accepted where a double is wanted; the reverse is not, see the 2.0 row in
  // DecodingFailures.
  EXPECT_EQ(args.required<double>("f"), 3.0);
  EXPECT_EQ(args.required<double>("g"), 0.25);
  EXPECT_EQ(args.required<json::object>("o"), json::parse(R"({"k":1})").as_object());
  EXPECT_EQ(args.required<std::vector<std::uint32_t>>("l"), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(args.required<json::value>("a"), json::parse(R"([1,"x"])"));
  // A null is a value of its own for json::value, while optional below turns it into nullopt, the
  // same result as for an absent key.
  EXPECT_TRUE(args.required<json::value>("n").is_null());
  EXPECT_EQ(args.optional<std::string>("n"), std::nullopt);
  EXPECT_EQ(args.optional<std::string>("absent"), std::nullopt);
  EXPECT_EQ(args.optional<std::string>("s"), "x");
}

TEST(Args, TypesWithTheirOwnRules) {
  // In the second and third rows `n` already throws, so `l` is never read. In the last, `n` passes
  // and the second list element, 1, breaks the rule; the error names the key `l` but not the
  // index.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"n":4,"l":[2,0]})", ""},
      {R"({"n":3})", "invalid args `n` for command `emit`: the number must be even"},
      {R"({"n":"x"})",
       R"(invalid args `n` for command `emit`: invalid type: string "x", expected u32)"},
      {R"({"n":2,"l":[2,1]})", "invalid args `l` for command `emit`: the number must be even"},
  };
  for (const auto& [payload, error] : cases) {
    const InvokeRequest request = with_json(payload);
    // Stays empty when nothing is thrown, which is what the first row expects.
    std::string text;
    try {
      const Args args(request, "emit");
      EXPECT_EQ(args.required<EvenNumber>("n").value % 2, 0u);
      args.optional<std::vector<EvenNumber>>("l");
    } catch (const ArgError& e) {
      text = e.what();
    }
    EXPECT_EQ(text, error) << payload;
  }
}

// The Failure text that `read` throws; "<read>" when it reads.
template <class Read>
std::string failure_of(Read read) {
  try {
    read();
  } catch (const Failure& failure) {
    return failure.what();
  }
  // The marker lets callers tell an accepted text from a failure. Without the check against it,
  // two readers that both wrongly accept a text would compare as equal.
  return "<read>";
}

TEST(Args, ReadJsonReportsWhereReadingStopped) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "incomplete JSON at line 1 column 1"},
      {"\n\n  ]", "syntax error at line 3 column 3"},
      {std::string(129, '[') + std::string(129, ']'), "too deep at line 1 column 129"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(failure_of([&] { read_json(text); }), error) << text;
  }
  // 128 levels are the deepest that still read, one fewer than the failing row above.
  const std::string deepest = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(read_json(deepest).is_array());
}

TEST(Args, CheckingAndSkippingReadersFailAsTheReaderDoes) {
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::string cases[] = {
      "",
      "x",
      "[1,\n 2 x]",
      "[1,2",
      "{} {}",
      "\"\xFF\"",
      "{\"payload\":[1,}",
      "{\"payload\":\"abc",
      "{\"payload\":{\"a\":1}} x",
      "{\"pay\\u006coad\":tru}",
      "{\"payload\":" + deep + "}",
      deep,
  };
  for (const std::string& text : cases) {
    const std::string read = failure_of([&] { read_json(text); });
    ASSERT_NE(read, "<read>") << text;
    EXPECT_EQ(failure_of([&] { check_json(text); }), read) << text;
    EXPECT_EQ(failure_of([&] { read_json_skipping(text, "payload"); }), read) << text;
    EXPECT_EQ(failure_of([&] { read_json_selecting(text, {"cmd"}, {"payload"}); }), read) << text;
    // With nothing selected no member is built, yet the text must still be checked to its end.
    EXPECT_EQ(failure_of([&] { read_json_selecting(text, {}); }), read) << text;
  }
}

TEST(Args, SkippingReaderLeavesOnlyTheNamedTopLevelMembersUnbuilt) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":1,"payload":{"x":[1,{"y":"z"}]},"b":"t"})", R"({"a":1,"payload":null,"b":"t"})"},
      {R"({"payload":"a long \u00e9scaped string","c":[{"payload":2}]})",
       R"({"payload":null,"c":[{"payload":2}]})"},
      {R"({"pay\u006coad":[[]],"payloads":1,"payloa":true})",
       R"({"payload":null,"payloads":1,"payloa":true})"},
      {R"({"payload":-1.5e3})", R"({"payload":null})"},
      {R"([{"payload":1}])", R"([{"payload":1}])"},
      {R"("payload")", R"("payload")"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_NO_THROW(check_json(text)) << text;
    EXPECT_EQ(read_json_skipping(text, "payload"), json::parse(expected)) << text;
    EXPECT_EQ(read_json_skipping(text, ""), json::parse(text)) << text;
  }
}

// Of the top-level object, only the selected members are built (the nulled ones as null); the
// others are left out, and members of the same names at other depths are read as they are.
TEST(Args, SelectingReaderBuildsOnlyTheSelectedTopLevelMembers) {
  // A repeated key ends with its last value, so cmd 1 and then 3 gives 3. A selected name that
  // does not occur is not added, which is why the fourth row gives an empty object. A top level
  // that is not an object is read whole.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"junk":[1,{"cmd":2}],"cmd":"c","payload":{"x":[1]},"options":{"cmd":[3]},"z":"t"})",
       R"({"cmd":"c","payload":null,"options":{"cmd":[3]}})"},
      {R"({"c\u006dd":1,"cmdx":2,"cm":3,"payload":-1.5e3,"payloads":{}})",
       R"({"cmd":1,"payload":null})"},
      {R"({"cmd":1,"x":2,"cmd":3,"payload":4,"payload":[5]})", R"({"cmd":3,"payload":null})"},
      {R"({"x":"a long \u00e9scaped string","y":null})", "{}"},
      {"{}", "{}"},
      {R"([{"x":1},{"cmd":2}])", R"([{"x":1},{"cmd":2}])"},
      {R"("cmd")", R"("cmd")"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(read_json_selecting(text, {"cmd", "options"}, {"payload"}), json::parse(expected))
        << text;
  }
  // Nothing selected: an empty object, whatever it held.
  EXPECT_EQ(read_json_selecting(R"({"a":{"b":[1,2]},"c":3})", {}), json::object());
  // Image data is packed only in the members built.
  const json::value packed =
      read_json_selecting(R"({"payload":{"rgba":[1,2]},"rgba":[3]})", {"payload"}, {}, true);
  // The outer "rgba" was not selected, so "payload" is the one member left.
  ASSERT_EQ(packed.as_object().size(), 1u);
  // The array [1,2] has become the two bytes 1 and 2.
  EXPECT_EQ(packed_bytes(packed.at_pointer("/payload/rgba")), std::string_view("\1\2", 2));
}

TEST(Args, PackingReaderPacksRgbaByteArraysAnywhereAndNothingElse) {
  // Builds the string byte by byte, because one made from a plain literal would stop at the first
  // zero. 255 becomes the byte FF.
  const auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out.push_back(static_cast<char>(v));
    return out;
  };
  // Where a byte array is packed, and what it reads back as.
  const std::tuple<std::string, std::string, std::string> packed[] = {
      {R"({"rgba":[0,255,7],"width":1})", "/rgba", bytes({0, 255, 7})},
      {R"({"items":[{"icon":{"rgba":[1, 2 ],"width":1}}]})", "/items/0/icon/rgba", bytes({1, 2})},
      {R"({"rg\u0062a":[3]})", "/rgba", bytes({3})},
      {R"({"rgba":[]})", "/rgba", ""},
      // As the page's encoder writes image data: the leading array is scanned, the rest parsed.
      {R"({"rgba":[1,0,255,10,100],"w":{"rgba":[4]},"h":1})", "/rgba", bytes({1, 0, 255, 10, 100})},
      {R"({"rgba":[1,0,255,10,100],"w":{"rgba":[4]},"h":1})", "/w/rgba", bytes({4})},
      {R"({"rgba":[9]})", "/rgba", bytes({9})},
  };
  for (const auto& [text, pointer, expected] : packed) {
    const json::value read = read_json_packing(text);
    const auto found = packed_bytes(read.at_pointer(pointer));
    // Guards the dereference below. For `[]` the result must be present and empty, so an empty
    // array counts as packed too.
    ASSERT_TRUE(found) << text;
    EXPECT_EQ(*found, expected) << text;
  }
  EXPECT_EQ(read_json_packing(R"({"rgba":[0,255,7],"width":1})").at("width"), json::value(1));

  // Everything else reads exactly as read_json reads it.
  const std::string as_read[] = {
      R"({"rgba":[1,256]})",       R"({"rgba":[1,-1]})",
      R"({"rgba":[1,2.0]})",       R"({"rgba":[1,[2]]})",
      R"({"rgba":[1,{"a":2}]})",   R"({"rgba":[1,"2",3]})",
      R"({"rgba":[1,null,true]})", R"({"rgba":[1,18446744073709551615]})",
      R"({"rgba":5,"x":[1,2]})",   R"({"rgbax":[1],"rgb":[2]})",
      R"([[1,2],{"data":[3]}])",   R"({"rgba":[1,2],"rgba":null})",
      R"({"rgba":{"rgba":"a"}})",  R"({"rgba":[1,1000]})",
      R"({"rgba":[1,2e1]})",
  };
  for (const std::string& text : as_read) {
    EXPECT_EQ(read_json_packing(text), read_json(text)) << text;
  }

  // The errors lie in the array, right after it, or in the member that follows, so the scan of the
  // array must leave the position where read_json would have it.
  const std::string failing[] = {R"({"rgba":[1,2)",     R"({"rgba":[1,2,]})", R"({"rgba":[1 2]})",
                                 R"({"rgba":[1],})",    R"({"rgba":[1]}x)",   R"({"rgba":[01]})",
                                 R"({"rgba":[1],"w":})"};
  for (const std::string& text : failing) {
    const std::string read = failure_of([&] { read_json(text); });
    ASSERT_NE(read, "<read>") << text;
    EXPECT_EQ(failure_of([&] { read_json_packing(text); }), read) << text;
  }

  // No value a page writes reads as packed.
  for (const std::string text : {R"("abc")", R"([1,2])", R"("")", R"(null)"}) {
    EXPECT_FALSE(packed_bytes(read_json(text))) << text;
  }
}

}  // namespace
}  // namespace kq::bridge
