#include "bridge/page_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace kq::bridge {
namespace {

TEST(PageDocument, GuardedScript) {
  EXPECT_EQ(document_guarded("orvane://localhost", "f(1) // done"),
            "if (location.protocol + '//' + location.host === \"orvane://localhost\") {f(1) // "
            "done\n}");
  // An origin of no page (a URL without a host) is a guard no document passes.
  EXPECT_EQ(document_guarded(page_origin("about:blank"), "f()"),
            "if (location.protocol + '//' + location.host === \"\") {f()\n}");
}

TEST(PageDocument, CachedOriginFollowsTheUrl) {
  const std::string urls[] = {
      "http://127.0.0.1:48765/a.html", "http://127.0.0.1:48765/b.html", "orvane://localhost/",
      "HTTP://Example.COM:80/x",       "orvane://localhost/",           "not a url",
  };
  for (const std::string& url : urls) EXPECT_EQ(cached_page_origin(url), page_origin(url)) << url;
  // Each thread remembers its own.
  std::string other;
  std::thread([&] { other = cached_page_origin("https://a.example/"); }).join();
  EXPECT_EQ(other, "https://a.example");
  EXPECT_EQ(cached_page_origin("not a url"), "");
}

}  // namespace
}  // namespace kq::bridge
