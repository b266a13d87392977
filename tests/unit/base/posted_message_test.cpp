#include "base/posted_message.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kq {
namespace {

TEST(RelayPost, AddressThenText) {
  struct Case {
    std::string posted;
    bool read;
    std::string url, text;
  };
  const Case cases[] = {
      {"https://a.example/x?y#z\n{\"cmd\":1}", true, "https://a.example/x?y#z", "{\"cmd\":1}"},
      // Only the first line feed separates: the text may hold more.
      {"orvane://localhost/\n \n{\"a\":\"\\n\"}\n", true, "orvane://localhost/",
       " \n{\"a\":\"\\n\"}\n"},
      {"data:text/html,a b\ntooLarge", true, "data:text/html,a b", "tooLarge"},
      {"about:blank\n", true, "about:blank", ""},
      {"\n{}", true, "", "{}"},
      {"https://a.example/{}", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    auto storage = std::make_shared<const std::string>(c.posted);
    const auto message = read_relay_post(*storage, storage);
    ASSERT_EQ(message.has_value(), c.read) << c.posted;
    if (!message) continue;
    EXPECT_EQ(message->url, c.url) << c.posted;
    EXPECT_EQ(message->text, c.text) << c.posted;
    // The text is read where it lies, and its storage kept with it.
    EXPECT_EQ(message->storage, storage) << c.posted;
    EXPECT_EQ(message->text.data(), storage->data() + c.url.size() + 1) << c.posted;
  }
}

}  // namespace
}  // namespace kq
