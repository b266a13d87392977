/*
 * Drives OnceSchemeResponder from the main thread and from others, and reads the outcome off a log
 * of what its request was told to do. An answer given on the main thread is finished at once; one
 * from elsewhere waits for run_posted(). However many answers come, at most one finish or fail is
 * expected, then one release. After end_loop() nothing may reach the request.
 */
#include "native/scheme_responder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "unit/native/loop_platform.hpp"

namespace kq::native {
namespace {

// Writes what the responder asks of the toolkit to `log`, and checks that it asks on the main
// thread.
class RecordingRequest final : public PendingSchemeRequest {
 public:
  // Platform and log are held by reference and must outlive the request, so the tests declare them
  // before the responder.
  RecordingRequest(const Platform& platform, std::vector<std::string>& log, bool outstanding)
      : platform_(platform), log_(log), outstanding_(outstanding) {}
  bool outstanding() const override {
    EXPECT_TRUE(platform_.is_main_thread());
    return outstanding_;
  }
  void finish(http::Response response) override {
    note("finish " + std::to_string(response.status) + " " +
         std::string(http::as_text(response.body)));
  }
  void fail() override { note("fail"); }
  void release() override { note("release"); }

 private:
  // The log has no lock: it relies on the calls coming on the main thread, which is checked before
  // the push.
  void note(std::string entry) {
    EXPECT_TRUE(platform_.is_main_thread()) << entry;
    log_.push_back(std::move(entry));
  }
  const Platform& platform_;
  std::vector<std::string>& log_;
  bool outstanding_;
};

http::Response answer(int status) {
  http::Response r;
  r.status = status;
  r.body = http::to_bytes("body " + std::to_string(status));
  return r;
}

// Runs `work` on a thread other than the main thread, and waits for it.
template <class F>
void elsewhere(F&& work) {
  // Joining at once keeps the answers of a case in their listed order and lets callers capture
  // locals by reference.
  std::thread(std::forward<F>(work)).join();
}

TEST(OnceSchemeResponder, FinishesTheFirstAnswerOrAFailureOnceOnTheMainThread) {
  struct Answer {
    int status;
    bool from_elsewhere;
  };
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    bool dropped_elsewhere;  // the last reference to the responder goes on another thread
    bool outstanding;        // false: the request's web view is gone
    std::vector<std::string> expected;  // "loop" marks where the posted work runs
  };
  const Case cases[] = {
      {"answered on the main thread: at once",
       {{200, false}},
       false,
       true,
       {"finish 200 body 200", "release", "loop"}},
      {"only the first answer counts",
       {{200, false}, {404, false}, {500, true}},
       true,
       true,
       {"finish 200 body 200", "release", "loop"}},
      {"answered elsewhere: by the loop",
       {{201, true}, {404, false}},
       false,
       true,
       {"loop", "finish 201 body 201", "release"}},
      {"dropped unanswered on the main thread: failed at once",
       {},
       false,
       true,
       {"fail", "release", "loop"}},
      {"dropped unanswered elsewhere: failed by the loop",
       {},
       true,
       true,
       {"loop", "fail", "release"}},
      {"web view gone: only released", {{200, true}}, false, false, {"loop", "release"}},
      {"web view gone, unanswered: only released", {}, true, false, {"loop", "release"}},
  };
  for (const Case& c : cases) {
    LoopPlatform platform;
    std::vector<std::string> log;
    auto responder = std::make_shared<OnceSchemeResponder>(
        platform, std::make_shared<RecordingRequest>(platform, log, c.outstanding));
    for (const Answer& a : c.answers) {
      if (a.from_elsewhere) {
        elsewhere([&] { responder->respond(answer(a.status)); });
      } else {
        responder->respond(answer(a.status));
      }
    }
    if (c.dropped_elsewhere) {
      // The exchange leaves the test's own pointer null, so the reset inside the thread drops the
      // test's last reference there, off the main thread.
      elsewhere([held = std::exchange(responder, nullptr)]() mutable { held.reset(); });
    } else {
      responder.reset();
    }
    // Entries before this marker were made directly, those after it by posted work: 201 from
    // elsewhere gives loop, finish 201, release.
    log.emplace_back("loop");
    platform.run_posted();
    EXPECT_EQ(log, c.expected) << c.name;
  }
}

TEST(OnceSchemeResponder, OfAnswersRacingFromManyThreadsOneIsFinished) {
  LoopPlatform platform;
  std::vector<std::string> log;
  auto responder = std::make_shared<OnceSchemeResponder>(
      platform, std::make_shared<RecordingRequest>(platform, log, true));
  std::vector<std::thread> answering;
  // Each thread copies the pointer and `i`, which gives statuses 200 to 207: whichever wins, its
  // entry starts with `finish 20`.
  for (int i = 0; i < 8; ++i)
    answering.emplace_back([responder, i] { responder->respond(answer(200 + i)); });
  responder.reset();  // the threads hold the last references
  for (auto& thread : answering) thread.join();
  platform.run_posted();
  // One finish and one release: the seven other answers and the final drop add nothing. It stops
  // the test on failure because the next lines index the log.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("finish 20", 0), 0u) << log[0];
  EXPECT_EQ(log[1], "release");
}

TEST(OnceSchemeResponder, NothingIsFinishedOnceTheLoopHasDroppedTheWork) {
  for (const bool answered : {true, false}) {
    LoopPlatform platform;
    std::vector<std::string> log;
    auto request = std::make_shared<RecordingRequest>(platform, log, true);
    // The request is moved into the responder below, so this weak pointer tells when the last
    // owner has let go of it.
    const std::weak_ptr<RecordingRequest> watch = request;
    auto responder = std::make_shared<OnceSchemeResponder>(platform, std::move(request));
    elsewhere([&, held = std::exchange(responder, nullptr)]() mutable {
      if (answered) held->respond(answer(200));
      held.reset();
    });
    platform.end_loop();
    platform.run_posted();
    EXPECT_TRUE(log.empty()) << answered << ": " << log.front();
    EXPECT_TRUE(watch.expired()) << answered << ": the request is let go of, unreleased";
  }
}

}  // namespace
}  // namespace kq::native
