// What a screen reader reaches: the page's button pressed over AT-SPI (screen_reader.sh runs this
// scenario beside screen_reader.py, which reads the page and presses the button).
#include "probe.hpp"

namespace kq::probe {

KQ_SCENARIO(screen_reader_presses_the_button) {
  probe.check(probe.wait_for_page("orvane://localhost/test/index.html"), "the test page loads");
  probe.eval("location.href = 'screen_reader.html';");
  probe.check(probe.wait_for_page("orvane://localhost/test/screen_reader.html"),
              "the screen reader's page loads");
  probe.check(
      probe.wait_until([&] { return str(probe.eval("return window.pressed || 0;")) == "1"; },
                       std::chrono::seconds(60)),
      "the press of the screen reader reaches the page, once");
  probe.on_main([&] { probe.host().window("main")->close(); });
}

}  // namespace kq::probe
