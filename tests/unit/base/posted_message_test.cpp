#include "base/posted_message.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kq {
namespace {

TEST(RelayPost, AddressThenTextOrMark) {
  struct Case {
    std::string posted;
    bool read;
    std::string url, text;
    bool too_large, not_an_object;
  };
  const Case cases[] = {
      {"https://a.example/x?y#z\n{\"cmd\":1}", true, "https://a.example/x?y#z", "{\"cmd\":1}",
       false, false},
      // Only the first line feed separates: the text may hold more.
      {"orvane://localhost/\n \n{\"a\":\"\\n\"}\n", true, "orvane://localhost/",
       " \n{\"a\":\"\\n\"}\n", false, false},
      {"data:text/html,a b\ntooLarge", true, "data:text/html,a b", "", true, false},
      {"about:blank\nnotAnObject", true, "about:blank", "", false, true},
      // Only the whole rest is a mark.
      {"about:blank\ntooLarge ", true, "about:blank", "tooLarge ", false, false},
      {"about:blank\n", true, "about:blank", "", false, false},
      {"\n{}", true, "", "{}", false, false},
      {"https://a.example/{}", false, "", "", false, false},
      {"", false, "", "", false, false},
  };
  for (const Case& c : cases) {
    auto storage = std::make_shared<const std::string>(c.posted);
    const auto message = read_relay_post(*storage, storage);
    ASSERT_EQ(message.has_value(), c.read) << c.posted;
    if (!message) continue;
    EXPECT_EQ(message->url, c.url) << c.posted;
    EXPECT_EQ(message->text, c.text) << c.posted;
    EXPECT_EQ(message->too_large, c.too_large) << c.posted;
    EXPECT_EQ(message->not_an_object, c.not_an_object) << c.posted;
    const bool marked = c.too_large || c.not_an_object;
    // The text is read where it lies, and its storage kept with it.
    EXPECT_EQ(message->storage != nullptr, !marked) << c.posted;
    if (!marked) {
      EXPECT_EQ(message->text.data(), storage->data() + c.url.size() + 1) << c.posted;
    }
  }
}

}  // namespace
}  // namespace kq
