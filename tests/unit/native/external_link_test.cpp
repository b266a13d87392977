#include "native/external_link.hpp"

#include <gtest/gtest.h>

namespace kq::native {
namespace {

TEST(MailLink, KeepsTheAddressAndTheMessageFieldsOnly) {
  struct Case {
    const char* uri;
    std::optional<std::string> handed_off;
  };
  const Case cases[] = {
      {"mailto:someone@example.com?subject=Hello", "mailto:someone@example.com?subject=Hello"},
      {"mailto:a@example.com?attach=/etc/passwd&attachment=file:///etc/shadow",
       "mailto:a@example.com"},
      {"MAILTO:a@example.com,b@example.com?CC=c@example.com&x=1&Subject=Hi%20there&body=1+1%0D%0A2"
       "&bcc=d@example.com",
       "mailto:a@example.com,b@example.com?cc=c@example.com&subject=Hi%20there&body=1+1%0D%0A2"
       "&bcc=d@example.com"},
      {"mailto:?subject=No%20address", "mailto:?subject=No%20address"},
      {"mailto:a%20b@example.com", "mailto:a%20b@example.com"},
      // Line breaks anywhere but the body would be new header lines.
      {"mailto:a@example.com%0D%0ABcc:x@example.com", std::nullopt},
      {"mailto:a@example.com?subject=Hi%0D%0ABcc:%20x@example.com", std::nullopt},
      {"https://example.com/", std::nullopt},
      {"mailto://host/a@example.com", std::nullopt},
      {"mailto:a@example.com?subject=%", std::nullopt},  // not a URI
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mail_link_to_hand_off(c.uri), c.handed_off) << c.uri;
}

TEST(ExternalLink, ANewWindowGoesToTheBrowserOrTheMailProgramOnly) {
  struct Case {
    const char* uri;
    std::optional<std::string> handed_off;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
      {"HTTP://example.com:8080/", "HTTP://example.com:8080/"},
      {"mailto:a@example.com?attach=/etc/passwd&subject=Hi", "mailto:a@example.com?subject=Hi"},
      {"http:///no-host", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"orvane://localhost/index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"https://exa mple.com/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(new_window_link_to_hand_off(c.uri), c.handed_off) << c.uri;
}

}  // namespace
}  // namespace kq::native
