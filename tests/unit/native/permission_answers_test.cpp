#include "native/permission_answers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kq::native {
namespace {

constexpr const char* kSite = "http://127.0.0.1:48765";
constexpr const char* kOther = "https://other.example";

TEST(PermissionAnswers, EveryKindHasANameThatReadsBack) {
  for (int i = 0; i <= static_cast<int>(PermissionKind::MediaPlugins); ++i) {
    const auto kind = static_cast<PermissionKind>(i);
    EXPECT_EQ(permission_kind_named(permission_name(kind)), kind) << i;
    EXPECT_FALSE(permission_question(kind).empty()) << i;
  }
  EXPECT_EQ(permission_kind_named("Notifications"), std::nullopt);
  EXPECT_EQ(permission_kind_named(""), std::nullopt);
  EXPECT_EQ(permission_prompt(kSite, PermissionKind::Notifications),
            "http://127.0.0.1:48765 wants to show notifications.");
}

// The person is asked once per kind and origin: what each request does, in order.
TEST(PermissionAnswers, OneQuestionPerKindAndOrigin) {
  using Next = PermissionAnswers::Next;
  struct Step {
    enum { Request, Answer } what;
    const char* origin;
    PermissionKind kind;
    bool allow;  // for an answer
    Next next;   // for a request
  };
  constexpr auto N = PermissionKind::Notifications;
  constexpr auto M = PermissionKind::Microphone;
  const Step steps[] = {
      {Step::Request, kSite, N, false, Next::Ask},
      {Step::Request, kSite, N, false, Next::Waiting},  // the same question is up
      {Step::Request, kSite, M, false, Next::Ask},      // another kind asks on its own
      {Step::Request, kOther, N, false, Next::Ask},     // another origin asks on its own
      {Step::Answer, kSite, N, true, Next::Ask},
      {Step::Request, kSite, N, false, Next::Answered},  // remembered
      {Step::Request, kSite, M, false, Next::Waiting},   // still up
      {Step::Answer, kSite, M, false, Next::Ask},
      {Step::Request, kSite, M, false, Next::Answered},  // a denial is remembered too
      {Step::Answer, kOther, N, false, Next::Ask},
      {Step::Request, kOther, N, false, Next::Answered},
  };
  PermissionAnswers answers;
  std::vector<std::string> heard;  // "<origin> <kind> <answer>" per request answered, in order
  for (const Step& step : steps) {
    if (step.what == Step::Answer) {
      answers.answer(step.origin, step.kind, step.allow);
      continue;
    }
    const std::string who =
        std::string(step.origin) + " " + std::string(permission_name(step.kind));
    EXPECT_EQ(answers.request(step.origin, step.kind,
                              [&heard, who](bool allowed) {
                                heard.push_back(who + (allowed ? " allow" : " deny"));
                              }),
              step.next)
        << who;
  }
  const std::vector<std::string> expected = {
      "http://127.0.0.1:48765 notifications allow",  // the two that waited, at the answer
      "http://127.0.0.1:48765 notifications allow",
      "http://127.0.0.1:48765 notifications allow",  // the remembered one, at once
      "http://127.0.0.1:48765 microphone deny",     "http://127.0.0.1:48765 microphone deny",
      "http://127.0.0.1:48765 microphone deny",     "https://other.example notifications deny",
      "https://other.example notifications deny",
  };
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(answers.origins(N, true), std::vector<std::string>{kSite});
  EXPECT_EQ(answers.origins(N, false), std::vector<std::string>{kOther});
}

// A request made while the answer is being handed out (a page asking again from its callback)
// finds the answer remembered.
TEST(PermissionAnswers, ARequestFromAnAnswerFindsItRemembered) {
  PermissionAnswers answers;
  std::vector<PermissionAnswers::Next> nexts;
  answers.request(kSite, PermissionKind::Location, [&](bool) {
    nexts.push_back(answers.request(kSite, PermissionKind::Location, [](bool) {}));
  });
  answers.answer(kSite, PermissionKind::Location, true);
  EXPECT_EQ(nexts, std::vector{PermissionAnswers::Next::Answered});
  EXPECT_FALSE(answers.asking(kSite, PermissionKind::Location));
}

TEST(PermissionAnswers, TheFileIsReadAsOutsideInput) {
  struct Row {
    const char* text;
    const char* kept;  // the answers read, written back
  };
  const Row rows[] = {
      {R"({"http://a":{"notifications":true,"location":false}})",
       R"({"http://a":{"notifications":true,"location":false}})"},
      {"", "{}"},                                          // empty
      {R"({"http://a":{"notifications":tr)", "{}"},        // cut short
      {"[1,2]", "{}"},                                     // not an object
      {"\xff\xfe{", "{}"},                                 // not text
      {R"({"http://a":true,"http://b":{"camera":true}})",  // an origin that is not an object
       R"({"http://b":{"camera":true}})"},
      {R"({"http://a":{"camera":1,"geolocation":true,"microphone":false}})",  // not a boolean,
       R"({"http://a":{"microphone":false}})"},                               // not a kind
      {R"({"":{"camera":true}})", "{}"},                                      // no origin
  };
  for (const Row& row : rows)
    EXPECT_EQ(write_permission_answers(read_permission_answers(row.text)), row.kept) << row.text;
}

class PermissionAnswersFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kq-permissions-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path file() const { return folder_ / "permissions.json"; }
  std::filesystem::path folder_;
};

TEST_F(PermissionAnswersFile, AnswersAreKeptForTheNextLaunchAndCleared) {
  {
    PermissionAnswers first(file());
    first.request(kSite, PermissionKind::Notifications, [](bool) {});
    first.answer(kSite, PermissionKind::Notifications, true);
    first.answer(kOther, PermissionKind::Camera, false);
  }
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    PermissionAnswers second(file());
    EXPECT_EQ(second.remembered(kSite, PermissionKind::Notifications), true);
    EXPECT_EQ(second.remembered(kOther, PermissionKind::Camera), false);
    EXPECT_EQ(second.remembered(kSite, PermissionKind::Camera), std::nullopt);
    second.clear();
    EXPECT_EQ(second.remembered(kSite, PermissionKind::Notifications), std::nullopt);
    EXPECT_EQ(second.request(kSite, PermissionKind::Notifications, [](bool) {}),
              PermissionAnswers::Next::Ask);
  }
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(PermissionAnswers(file()).remembered(kOther, PermissionKind::Camera), std::nullopt);
}

TEST_F(PermissionAnswersFile, ADamagedFileIsAskedAnewAndReplaced) {
  std::ofstream(file()) << R"({"http://127.0.0.1:48765":{"notifications":)";
  PermissionAnswers answers(file());
  EXPECT_EQ(answers.request(kSite, PermissionKind::Notifications, [](bool) {}),
            PermissionAnswers::Next::Ask);
  answers.answer(kSite, PermissionKind::Notifications, false);
  EXPECT_EQ(PermissionAnswers(file()).remembered(kSite, PermissionKind::Notifications), false);
}

TEST_F(PermissionAnswersFile, AnUnwritableFolderKeepsTheAnswersForThisRun) {
  PermissionAnswers answers(folder_ / "missing" / "permissions.json");
  answers.answer(kSite, PermissionKind::Location, true);
  EXPECT_EQ(answers.remembered(kSite, PermissionKind::Location), true);
}

}  // namespace
}  // namespace kq::native
