/*
 * Tests the image commands and the resolver that turns a JSON argument into an image, on a host
 * without a display. The fixture sends a command with its JSON payload through the family and
 * compares the answer as one "ok ..." or "error ..." string. Images are kept in the resource table
 * of the calling web view, so tests open the table of "main" on the host to look them up, close
 * them or add resources of another kind.
 */
#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_to.hpp>

#include <string>
#include <tuple>
#include <vector>

#include "commands/image/image.hpp"
#include "commands/image/image_family.hpp"
#include "fake_host.hpp"

namespace kq::commands {
namespace {

namespace json = boost::json;

using testing::answer;

// A resource of another kind.
struct Other : Resource {
  // Gives a live resource id that does not belong to an image, so lookups have to check the type
  // and not just whether the id exists.
  std::string_view kind() const override { return "Menu"; }
};

class ImageTest : public ::testing::Test {
 protected:
  testing::FakeHost host;
  // Built from host, which therefore has to be declared before it.
  ImageFamily family{host};

  std::string call(const std::string& command, std::string_view payload) {
    return answer(testing::invoke(family, command, json::parse(payload)));
  }
  // Creates an image and returns its resource id. On an error answer it reports that answer and
  // returns 0, so the test goes on and shows its later failures too.
  std::uint32_t new_image(std::string_view payload) {
    const auto r = testing::invoke(family, "new", json::parse(payload));
    const auto* ok = std::get_if<bridge::InvokeResponse::Json>(&r.result);
    EXPECT_TRUE(ok) << answer(r);
    return ok ? json::value_to<std::uint32_t>(json::parse(ok->text)) : 0;
  }
};

TEST_F(ImageTest, NewThenSizeAndRgbaGiveBackWhatWasPassed) {
  // Two pixels of four bytes need 8 values. They include 0 and 255, the ends of the range of a
  // byte.
  const std::uint32_t rid = new_image(R"({"rgba":[1,2,3,4,255,0,128,7],"width":2,"height":1})");
  const std::string id = std::to_string(rid);
  EXPECT_EQ(call("size", R"({"rid":)" + id + "}"), R"(ok {"width":2,"height":1})");
  EXPECT_EQ(call("rgba", R"({"rid":)" + id + "}"), "ok [1,2,3,4,255,0,128,7]");
  const auto image = host.webview_resources("main")->get_as<Image>(rid);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->kind(), "Image");
}

TEST_F(ImageTest, Failures) {
  auto table = host.webview_resources("main");
  const std::string menu_rid = std::to_string(table->add(std::make_shared<Other>()));
  // A 0x0 image with no bytes is accepted, since 0 * 0 * 4 = 0. Closing it leaves an id that was
  // valid once.
  const std::uint32_t closed = new_image(R"({"rgba":[],"width":0,"height":0})");
  table->close(closed);
  // Each request is a command, a space and its payload. The 65536x65536 case needs 2^34 =
  // 17179869184 bytes, which does not fit in 32 bits, so the message shows that the size is
  // computed in a wider type.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(new {"rgba":[1,2,3],"width":1,"height":1})",
       "error image buffer length 3 does not match 1x1 RGBA (expected 4 bytes)"},
      {R"(new {"rgba":[],"width":65536,"height":65536})",
       "error image buffer length 0 does not match 65536x65536 RGBA (expected 17179869184 bytes)"},
      {R"(new {"rgba":[256],"width":1,"height":1})",
       "error invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
      {R"(new {"rgba":[-1],"width":1,"height":1})",
       "error invalid args `rgba` for command `new`: invalid value: integer `-1`, expected u8"},
      {R"(new {"rgba":["a"],"width":1,"height":1})",
       "error invalid args `rgba` for command `new`: invalid type: string \"a\", expected u8"},
      {R"(new {"rgba":[0,0,0,0],"height":1})",
       "error invalid args `width` for command `new`: command new missing required key width"},
      {R"(size {"rid":)" + menu_rid + "}", "error The resource id " + menu_rid + " is invalid."},
      {R"(rgba {"rid":)" + std::to_string(closed) + "}",
       "error The resource id " + std::to_string(closed) + " is invalid."},
      {R"(size {"rid":-1})",
       "error invalid args `rid` for command `size`: invalid value: integer `-1`, expected u32"},
      {R"(from_bytes {"bytes":[1]})",
       "error decoding image files from bytes is not supported in this build"},
      {R"(from_path {"path":"/a.png"})",
       "error reading image files from a path is not supported in this build"},
  };
  for (const auto& [request, expected] : cases) {
    // Splits at the first space; later spaces belong to the JSON.
    const auto space = request.find(' ');
    EXPECT_EQ(call(request.substr(0, space), request.substr(space + 1)), expected) << request;
  }
}

TEST_F(ImageTest, ImageArgumentForms) {
  const std::uint32_t rid = new_image(R"({"rgba":[9,9,9,9],"width":1,"height":1})");
  const std::string menu_rid =
      std::to_string(host.webview_resources("main")->add(std::make_shared<Other>()));
  const std::string no_form =
      "reason data matches none of the image forms (an image resource id, or an object with "
      "rgba, width and height)";
  // [137,80,78,71] holds valid bytes and is refused as raw bytes, whereas 300 in [1,300] is too
  // large for a byte, so that list matches no form. An object with the three right keys counts as
  // a match even if its length is wrong, and then fails on the length.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::to_string(rid), "image 1x1 9"},
      {R"({"rgba":[1,2,3,4,5,6,7,8],"width":1,"height":2,"extra":true})", "image 1x2 1"},
      {R"("/icons/a.png")", "error expected RGBA image data, found a file path"},
      {"[137,80,78,71]", "error expected RGBA image data, found raw bytes"},
      {menu_rid, "error The resource id " + menu_rid + " is invalid."},
      {R"({"rgba":[1],"width":1,"height":1})",
       "error image buffer length 1 does not match 1x1 RGBA (expected 4 bytes)"},
      {"[1,300]", no_form},
      {"1.5", no_form},
      {"-3", no_form},
      {"true", no_form},
      {"null", no_form},
      {R"({"rgba":[1,2,3,4],"width":1})", no_form},
      {R"({"rgba":"x","width":1,"height":1})", no_form},
  };
  for (const auto& [value, expected] : cases) {
    std::string got;
    try {
      // The prefix of the result tells which exception type came out. Reading front() needs at
      // least one byte, which the accepted cases have.
      const auto image = resolve_image_arg(host, json::parse(value), {"main", "main"});
      got = "image " + std::to_string(image->width()) + "x" + std::to_string(image->height()) +
            " " + std::to_string(image->rgba().front());
    } catch (const bridge::ArgReason& e) {
      got = std::string("reason ") + e.what();
    } catch (const Failure& e) {
      got = std::string("error ") + e.what();
    }
    EXPECT_EQ(got, expected) << value;
  }
}

// Given a call's arguments and a key, the resolver puts the key and the command name in front of
// the same reason text.
TEST_F(ImageTest, ImageArgumentOfACallNamesItsKey) {
  bridge::InvokeRequest request;
  request.body = json::parse(R"({"icon":true})");
  const bridge::Args args(request, "set_icon");
  try {
    resolve_image_arg(host, args, "icon", {"main", "main"});
    ADD_FAILURE() << "accepted a boolean";
  } catch (const bridge::ArgError& e) {
    EXPECT_EQ(std::string(e.what()),
              "invalid args `icon` for command `set_icon`: data matches none of the image forms "
              "(an image resource id, or an object with rgba, width and height)");
  }
}

TEST_F(ImageTest, KnowsItsCommands) {
  EXPECT_EQ(family.name(), "image");
  for (std::string_view c : {"new", "from_bytes", "from_path", "rgba", "size"}) {
    EXPECT_TRUE(family.has_command(c)) << c;
  }
  // Closing is not a command of this family; the Failures test closes through the table itself.
  EXPECT_FALSE(family.has_command("close"));
}

}  // namespace
}  // namespace kq::commands
