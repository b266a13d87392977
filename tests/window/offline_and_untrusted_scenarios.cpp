// A service the program cannot reach, or whose certificate it does not trust: the program's own
// page stands in for it, and the page comes back once the service does.
#include "probe.hpp"

namespace kq::probe {

// Display-independent: local content, navigations and the web view's refusals are WebKit's
// loader and network process.
KQ_SCENARIO(session_offline_page_recovers, .display_independent = true) {
  constexpr const char* kSecond = "http://127.0.0.1:48766/";
  LocalOrigin origin(48766, "Second origin");
  probe.check(origin.start(probe), "the service is up");
  probe.eval(std::string("location.href = '") + kSecond + "';");
  probe.check(probe.wait_for_page(kSecond), "the service's page loads");

  // The service goes down and the page is loaded again: the offline page stands in for it.
  origin.stop();
  probe.eval("location.reload();");
  auto text = [&] {
    return str(probe.eval("return document.body ? document.body.innerText : '';"));
  };
  probe.check(
      probe.wait_until([&] { return text().find("cannot be reached") != std::string::npos; },
                       std::chrono::seconds(10)),
      "the offline page says the service cannot be reached: " + text());
  probe.check(text().find(kSecond) != std::string::npos, "and names the address");
  const auto refused = probe.eval(
      "try { return await window.__ORVANE_INTERNALS__.invoke('plugin:app|version'); }"
      " catch (e) { return e; }");
  // The page stands in the failed address's place with an opaque origin: the bridge refuses it.
  probe.check_eq(str(refused), std::string("Origin header is not a valid URL"),
                 "the offline page has no command access");

  // The service comes back: the page returns by itself.
  probe.check(origin.start(probe), "the service is up again");
  probe.check(
      probe.wait_until([&] { return str(probe.eval("return document.title;")) == "Second origin"; },
                       std::chrono::seconds(20)),
      "the page comes back by itself");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// A service whose certificate the system does not trust, as behind an intercepting proxy or a
// network's sign-in page: nothing of it is shown, and the program's page says why.
// Display-independent: local content, navigations and the web view's refusals are WebKit's
// loader and network process.
KQ_SCENARIO(untrusted_certificate_shows_the_programs_page, .display_independent = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  LocalOrigin origin(48767, "Intercepted", /*tls=*/true);
  probe.check(origin.start(probe), "the https service is up");

  // A navigation there from the page shown leaves the page, as any failed navigation does.
  probe.eval("window.kept = 'still here'; location.href = '" + origin.url() + "';");
  Probe::sleep(std::chrono::milliseconds(1500));
  probe.check_eq(str(probe.eval("return window.kept + ' ' + location.href;")),
                 std::string("still here orvane://localhost/test/index.html"),
                 "a navigation to it leaves the page where it is");

  // A window whose first page is there.
  open_window_on(probe, "secure", origin.url());
  auto text = [&] { return body_text(probe, "secure"); };
  probe.check(probe.wait_until(
                  [&] { return text().find("The connection is not secure") != std::string::npos; }),
              "the program's page says the connection is not secure: " + text());
  probe.check(text().find("certificate") != std::string::npos &&
                  text().find(origin.url()) != std::string::npos &&
                  text().find("cannot be reached") == std::string::npos,
              "because of the certificate, at the address: " + text());
  probe.check_eq(str(probe.eval("return [...document.querySelectorAll('button, a')].map((b) => "
                                "b.textContent).join();",
                                "secure")),
                 std::string("Retry"), "with no way past it");
  // It tries again as for a network error (after 2 s), and the server is never reached: the
  // page that comes back is a new document (the mark set on this one is gone), the program's
  // again.
  probe.eval("window.before_retry = true; return 0;", "secure");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return typeof window.before_retry;", "secure")) == "undefined" &&
           text().find("The connection is not secure") != std::string::npos;
  }),
              "retried, still the program's page: " + text());
  probe.check_eq(origin.requests(), std::string(), "the server answered no request");
  probe.on_main([&] { probe.host().window("secure")->close(); });
  probe.check(probe.wait_until([&] { return probe.host().window("secure") == nullptr; }),
              "the window goes");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
