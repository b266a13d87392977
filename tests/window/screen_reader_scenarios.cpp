// What a screen reader reaches: the page's button pressed over AT-SPI, and the program's page for
// an untrusted certificate read (screen_reader.sh runs these scenarios beside screen_reader.py,
// which reads the page and presses the button).
#include <filesystem>

#include "probe.hpp"

namespace kq::probe {

// Driven: window.screen_reader_reads_and_presses runs it beside the reader.
KQ_SCENARIO(screen_reader_presses_the_button, .driven = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.eval("location.href = 'screen_reader.html';");
  probe.check(probe.wait_for_page("orvane://localhost/test/screen_reader.html"),
              "the screen reader's page loads");
  probe.check(
      probe.wait_until([&] { return str(probe.eval("return window.pressed || 0;")) == "1"; },
                       std::chrono::seconds(60)),
      "the press of the screen reader reaches the page, once");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

// Its page as a screen reader reads it (screen_reader.sh runs this scenario beside the reader).
// Driven: window.screen_reader_reads_the_certificate_page runs it beside the reader.
KQ_SCENARIO(screen_reader_reads_the_certificate_page, .driven = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  LocalOrigin origin(48767, "Intercepted", /*tls=*/true);
  probe.check(origin.start(probe), "the https service is up");
  open_window_on(probe, "secure", origin.url());
  probe.check(probe.wait_until([&] {
    return body_text(probe, "secure").find("not secure") != std::string::npos;
  }),
              "the program's page stands in");
  probe.check(
      probe.wait_until([] { return std::filesystem::exists(home() + "/screen-reader-done"); },
                       std::chrono::seconds(60)),
      "the screen reader has read it");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
