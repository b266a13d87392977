// The local content scheme orvane://localhost: what it answers, and its built-in page, which sends
// the view on to the product origin.
#include "probe.hpp"

namespace kq::probe {
namespace {

constexpr const char* kOrigin = "http://127.0.0.1:48765/";

}  // namespace

// Display-independent: local content, navigations and the web view's refusals are WebKit's
// loader and network process.
KQ_SCENARIO(local_content_answers, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto r = probe.eval(R"(
    const out = {};
    for (const path of ['', '/', '/index.html', '/test/notes.txt', '/missing.js', '/?x=1#top',
                        '/test/data.bin', '/test/sub', '/test%2Fnotes.txt']) {
      const res = await fetch('orvane://localhost' + path);
      const body = await res.text();
      out[path] = [res.status, res.headers.get('content-type'),
                   res.headers.get('access-control-allow-origin'), body.slice(0, 15)];
    }
    return out;)");
  probe.check(r.is_object(), "fetches answered: " + str(r));
  if (!r.is_object()) return close_main_window(probe);
  const auto& o = r.as_object();
  auto row = [&](const char* path) { return o.contains(path) ? str(o.at(path)) : "missing"; };
  const std::string page = R"("orvane://localhost","<!doctype html>"])";
  probe.check_eq(row(""), "[200,\"text/html\"," + page, "bare origin");
  probe.check_eq(row("/"), "[200,\"text/html\"," + page, "root");
  probe.check_eq(row("/index.html"), "[200,\"text/html\"," + page, "index.html");
  probe.check_eq(row("/?x=1#top"), "[200,\"text/html\"," + page, "query and fragment ignored");
  probe.check_eq(row("/missing.js"), "[200,\"text/html\"," + page, "fallback to the built-in page");
  probe.check_eq(row("/test/notes.txt"),
                 R"([200,"text/plain","orvane://localhost","plain text asse"])", "a text asset");
  probe.check(row("/test/data.bin").starts_with(R"([200,"application/octet-stream")"),
              "a binary asset: " + row("/test/data.bin"));
  probe.check(row("/test/sub").starts_with(R"([200,"text/html")"),
              "a directory: " + row("/test/sub"));
  probe.check_eq(row("/test%2Fnotes.txt"),
                 R"([200,"text/plain","orvane://localhost","plain text asse"])",
                 "percent-decoded before lookup");
  close_main_window(probe);
}

// Display-independent: local content, navigations and the web view's refusals are WebKit's
// loader and network process.
KQ_SCENARIO(builtin_page_redirects_to_origin, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  const auto before = probe.eval("return history.length;");
  probe.eval("location.href = 'orvane://localhost/';");
  probe.check(probe.wait_for_page(kOrigin), "the built-in page sends the view on to the origin");
  probe.check_eq(str(probe.eval("return document.title;")), std::string("Product origin"),
                 "the origin's page is shown");
  const auto after = probe.eval("return history.length;");
  probe.check(before.is_int64() && after.is_int64() && after.as_int64() == before.as_int64() + 1,
              "one history entry for the origin, none for the built-in page: " + str(before) +
                  " -> " + str(after));
  probe.eval("history.back();");
  probe.check(probe.wait_for_page(kTestPage), "going back skips the built-in page");
  close_main_window(probe);
}

}  // namespace kq::probe
