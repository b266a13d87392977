/*
 * Checks path handling at two levels: first the free functions that rewrite path text and look up
 * per-platform folders, then the command family that answers JSON calls with them. Most tests are
 * tables of input and expected text, and failures are flattened to strings so that good and bad
 * outcomes fit in one table. Folder lookups read a hand-built environment, so home, variables,
 * user-dirs text and executable folder come from the test, not from the machine. The family tests
 * reuse that environment and add a current-directory callback that can be made to throw.
 */
#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "commands/path/base_directories.hpp"
#include "commands/path/path_family.hpp"
#include "commands/path/path_rules.hpp"
#include "fake_host.hpp"

namespace kq::commands {
namespace {

namespace json = boost::json;
using kq::Os;
using path::BaseDirectory;

// Application id passed to each folder lookup; the application-specific folders end in it, or in
// it plus "/logs" for the Linux log folder.
constexpr std::string_view kId = "ai.karvel.qorva";

// The answer as "ok <json>" or "error <message>".
std::string answer(const bridge::InvokeResponse& r) {
  if (const auto* e = std::get_if<bridge::InvokeResponse::Error>(&r.result)) {
    return "error " + std::string(e->value.as_string());
  }
  // The text is raw JSON, so a string answer keeps its quotes: expected values read ok "/x", not
  // ok /x.
  return "ok " + std::get<bridge::InvokeResponse::Json>(r.result).text;
}

// Runs `f`, answering its result or "error <message>".
template <class F>
std::string outcome(F&& f) {
  // Only Failure becomes text. Another exception type escapes to GoogleTest, which fails the test
  // instead of matching an "error ..." row.
  try {
    return f();
  } catch (const Failure& e) {
    return std::string("error ") + e.what();
  }
}

// Components are folded from left to right: "a/./b/../c/" drops ".", lets ".." remove "b", and
// keeps the trailing separator, giving "a/c/". A lone "." or ".." comes back unchanged, and ".."
// cannot climb above the root.
TEST(PathRules, Normalize) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {".", "."},
      {"..", ".."},
      {"a/./b/../c/", "a/c/"},
      {"a//b///c", "a/b/c"},
      {"./a", "a"},
      {"../a", "a"},  // ".." on an empty result does nothing
      {"a/..", ""},
      {"a/../", ""},  // a trailing separator does not turn an empty result into the root
      {"/", "/"},     // nor is doubled on the root
      {"/a/../..", "/"},
      {"/a/b/", "/a/b/"},
      {"a\\", "a\\"},  // already ends with a separator character
      {"a/b\\c", "a/b\\c"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(path::normalize(in), out) << in;
}

// Unlike normalize, join drops a trailing separator and answers "." where nothing is left, so
// {"a", ".."} gives "." while normalize("a/..") gives "". An element that already ends in a
// backslash gets no extra slash.
TEST(PathRules, Join) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"a", "..", "b"}, "b"}, {{}, "."},
      {{"a", ".."}, "."},      {{"/a", "b", "c/"}, "/a/b/c"},
      {{"a/", "b"}, "a/b"},    {{"a", "/b"}, "a/b"},  // elements are concatenated, not replaced
      {{"a\\", "b"}, "a\\b"},  {{"/", "..", "x"}, "/x"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(path::join(in), out) << json::serialize(json::value_from(in));
}

// An absolute element discards what came before it, and a relative one extends the result. With
// {"/x", "y", "/z", "w"} the path goes /x, /x/y, /z, /z/w. The first argument is the current
// directory, used when no absolute element appears.
TEST(PathRules, Resolve) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "/home/u"},
      {{"a", "/x"}, "/x"},
      {{"/", ".."}, "/"},
      {{".."}, "/home"},
      {{"a/../b", "./c", "d/"}, "/home/u/b/c/d"},
      {{"/x", "y", "/z", "w"}, "/z/w"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(path::resolve("/home/u", in), out) << json::serialize(json::value_from(in));
  }
}

// The three functions look at the last real component, so "a.b/c" has no extension although a dot
// appears earlier. A single leading dot does not start an extension (".bashrc"), but "..a" yields
// "a", and "a." yields an empty extension rather than an error.
TEST(PathRules, DirnameExtnameBasename) {
  struct Case {
    std::string command, path;
    // Read only by the basename rows. The suffix is removed only when the name ends with it:
    // ".txt" turns "b.txt" into "b", while ".md" leaves it whole.
    std::optional<std::string> ext;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"dirname", "/a/b", {}, "/a"},
      {"dirname", "/a", {}, "/"},
      {"dirname", "a", {}, ""},
      {"dirname", "a/b/", {}, "a"},
      {"dirname", "./a", {}, "."},
      {"dirname", "a/./b", {}, "a"},
      {"dirname", "/", {}, "error path does not have a parent"},
      {"dirname", "", {}, "error path does not have a parent"},
      {"extname", "archive.tar.gz", {}, "gz"},
      {"extname", "/x/a.txt", {}, "txt"},
      {"extname", "a.", {}, ""},
      {"extname", "..a", {}, "a"},
      {"extname", ".bashrc", {}, "error path does not have an extension"},
      {"extname", "noext", {}, "error path does not have an extension"},
      {"extname", "a.b/c", {}, "error path does not have an extension"},
      {"extname", "a/..", {}, "error path does not have an extension"},
      {"extname", "/", {}, "error path does not have an extension"},
      {"basename", "/a/b.txt", {}, "b.txt"},
      {"basename", "/a/b.txt", ".txt", "b"},
      {"basename", "/a/b.txt", ".md", "b.txt"},
      {"basename", "a/b/", {}, "b"},
      {"basename", "a/..", {}, "error path does not have a basename"},
      {"basename", "/", {}, "error path does not have a basename"},
      {"basename", "", {}, "error path does not have a basename"},
  };
  for (const Case& c : cases) {
    // The lambda has one deduced return type, so the three functions must return the same type for
    // this to compile.
    const std::string got = outcome([&] {
      if (c.command == "dirname") return path::dirname(c.path);
      if (c.command == "extname") return path::extname(c.path);
      // Converts an owned string to a view. The view points into the table row, which outlives the
      // call.
      std::optional<std::string_view> ext;
      if (c.ext) ext = *c.ext;
      return path::basename(c.path, ext);
    });
    EXPECT_EQ(got, c.expected) << c.command << " " << c.path;
  }
}

// Only a leading forward slash counts; "\\a" is relative even though normalize and join accept a
// trailing backslash as a separator.
TEST(PathRules, IsAbsolute) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/a", true}, {"/", true}, {"a", false}, {"", false}, {"./a", false}, {"\\a", false}};
  for (const auto& [in, out] : cases) EXPECT_EQ(path::is_absolute(in), out) << in;
}

// An environment with the given variables and files.
path::DirEnvironment environment(std::optional<std::string> home,
                                 std::map<std::string, std::string, std::less<>> vars = {},
                                 std::optional<std::string> user_dirs = {},
                                 std::optional<std::string> exe = "/opt/kq/bin") {
  path::DirEnvironment env;
  env.home = std::move(home);
  // The closure owns the map, so the environment stays usable after this function returns. The
  // map's std::less<> comparator is what lets find() take a string_view without building a string.
  env.env = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(name);
    // An unset variable is reported as nullopt, which is distinct from one set to an empty string.
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  env.user_dirs = std::move(user_dirs);
  env.executable_dir = std::move(exe);
  return env;
}

using Expected = std::vector<std::optional<std::string>>;  // numbers 1 to 23

void expect_table(Os os, const path::DirEnvironment& env, const Expected& expected) {
  // Stops this helper before a short table could be indexed out of range below. ASSERT_EQ returns
  // from the helper only, so the calling test continues.
  ASSERT_EQ(expected.size(), path::kLastBaseDirectory);
  // Directory numbers start at 1 and the table at 0, so directory 17, the log folder, is compared
  // with expected[16].
  for (std::uint32_t n = 1; n <= path::kLastBaseDirectory; ++n) {
    EXPECT_EQ(path::base_directory(os, static_cast<BaseDirectory>(n), env, kId), expected[n - 1])
        << "directory " << n;
  }
}

TEST(PathDirectories, MacOSTable) {
  // The resource folder is derived from the executable folder: ".../Contents/MacOS" becomes its
  // sibling ".../Contents/Resources". TMPDIR supplies entry 12.
  const auto env = environment("/Users/u", {{"TMPDIR", "/var/folders/t"}}, {},
                               "/Applications/KQ.app/Contents/MacOS");
  // Entries 19, 22 and 23 have no macOS folder, so they must be nullopt even though a home is
  // known.
  expect_table(Os::MacOS, env,
               {"/Users/u/Music",
                "/Users/u/Library/Caches",
                "/Users/u/Library/Application Support",
                "/Users/u/Library/Application Support",
                "/Users/u/Library/Application Support",
                "/Users/u/Documents",
                "/Users/u/Downloads",
                "/Users/u/Pictures",
                "/Users/u/Public",
                "/Users/u/Movies",
                "/Applications/KQ.app/Contents/Resources",
                "/var/folders/t",
                "/Users/u/Library/Application Support/ai.karvel.qorva",
                "/Users/u/Library/Application Support/ai.karvel.qorva",
                "/Users/u/Library/Application Support/ai.karvel.qorva",
                "/Users/u/Library/Caches/ai.karvel.qorva",
                "/Users/u/Library/Logs/ai.karvel.qorva",
                "/Users/u/Desktop",
                std::nullopt,
                "/Users/u/Library/Fonts",
                "/Users/u",
                std::nullopt,
                std::nullopt});
}

TEST(PathDirectories, LinuxTableDefaults) {
  // With no variables and no user-dirs text, each entry shows its fallback. Entry 22 has none and
  // stays nullopt, and the resource folder goes from /opt/kq/bin to /opt/kq/lib/karvelqorva.
  const auto env = environment("/home/u");
  expect_table(Os::Linux, env,
               {"/home/u/Music",
                "/home/u/.cache",
                "/home/u/.config",
                "/home/u/.local/share",
                "/home/u/.local/share",
                "/home/u/Documents",
                "/home/u/Downloads",
                "/home/u/Pictures",
                "/home/u/Public",
                "/home/u/Videos",
                "/opt/kq/lib/karvelqorva",
                "/tmp",
                "/home/u/.config/ai.karvel.qorva",
                "/home/u/.local/share/ai.karvel.qorva",
                "/home/u/.local/share/ai.karvel.qorva",
                "/home/u/.cache/ai.karvel.qorva",
                "/home/u/.local/share/ai.karvel.qorva/logs",
                "/home/u/Desktop",
                "/home/u/.local/bin",
                "/home/u/.local/share/fonts",
                "/home/u",
                std::nullopt,
                "/home/u/Templates"});
}

TEST(PathDirectories, LinuxTableFromVariablesAndUserDirs) {
  // Each line exercises one parsing rule: $HOME expands, leading spaces and a carriage return are
  // tolerated, a space inside the quotes is kept, and commented lines are skipped. The relative
  // videos value is ignored, so /home/u/Videos returns, and "$HOME/" loses its slash, making the
  // templates folder /home/u itself.
  const std::string user_dirs =
      "# written by the desktop\n"
      "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
      "XDG_DOCUMENTS_DIR=\"/data/docs\"\n"
      "  XDG_MUSIC_DIR=\"$HOME/Musik\"\r\n"
      "XDG_VIDEOS_DIR=\"relative/ignored\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
      "#XDG_PICTURES_DIR=\"/commented\"\n"
      "XDG_PUBLICSHARE_DIR=\"$HOME/Public Share\"\n";
  const auto env = environment("/home/u",
                               {{"XDG_CACHE_HOME", "/var/cache/u"},
                                {"XDG_CONFIG_HOME", "/cfg"},
                                {"XDG_DATA_HOME", "relative"},  // not absolute: ignored
                                {"XDG_BIN_HOME", "/bin2"},
                                {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                {"TMPDIR", "/scratch"}},
                               user_dirs, "/usr/bin");
  // One variable moves several entries. XDG_CACHE_HOME changes the cache folder and the
  // application cache below it, and XDG_CONFIG_HOME does the same for configuration. The rejected
  // XDG_DATA_HOME leaves the data, log and font entries under /home/u/.local/share.
  expect_table(Os::Linux, env,
               {"/home/u/Musik",
                "/var/cache/u",
                "/cfg",
                "/home/u/.local/share",
                "/home/u/.local/share",
                "/data/docs",
                "/home/u/Downloads",
                "/home/u/Pictures",
                "/home/u/Public Share",
                "/home/u/Videos",
                "/usr/lib/karvelqorva",
                "/scratch",
                "/cfg/ai.karvel.qorva",
                "/home/u/.local/share/ai.karvel.qorva",
                "/home/u/.local/share/ai.karvel.qorva",
                "/var/cache/u/ai.karvel.qorva",
                "/home/u/.local/share/ai.karvel.qorva/logs",
                "/home/u/Bureau",
                "/bin2",
                "/home/u/.local/share/fonts",
                "/home/u",
                "/run/user/1000",
                "/home/u"});
}

TEST(PathDirectories, NoHomeLeavesOnlyIndependentFolders) {
  // Without a home, a folder survives only if an absolute value or a fixed fallback supplies it:
  // "/d" works for documents, but "$HOME/Music" cannot be expanded and gives nullopt.
  const auto env =
      environment(std::nullopt, {{"XDG_CACHE_HOME", "/c"}},
                  "XDG_DOCUMENTS_DIR=\"/d\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt);
  struct Case {
    Os os;
    BaseDirectory dir;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {Os::MacOS, BaseDirectory::Home, std::nullopt},
      {Os::MacOS, BaseDirectory::AppLog, std::nullopt},
      {Os::MacOS, BaseDirectory::Resource, std::nullopt},  // no executable folder
      {Os::MacOS, BaseDirectory::Temp, "/tmp"},
      {Os::Linux, BaseDirectory::Cache, "/c"},
      {Os::Linux, BaseDirectory::AppCache, "/c/ai.karvel.qorva"},
      {Os::Linux, BaseDirectory::Document, "/d"},
      {Os::Linux, BaseDirectory::Audio, std::nullopt},
      {Os::Linux, BaseDirectory::Config, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path::base_directory(c.os, c.dir, env, kId), c.expected)
        << static_cast<int>(c.os) << " " << static_cast<int>(c.dir);
  }
}

TEST(PathDirectories, ResolveDirectoryWithPath) {
  // TMPDIR and the user-dirs text are left out because none of the cases below depend on them. The
  // same executable folder serves both platforms, which is why the Linux row ends up under
  // Contents/lib.
  const auto env = environment("/Users/u", {}, {}, "/Applications/KQ.app/Contents/MacOS");
  struct Case {
    Os os;
    BaseDirectory dir;
    std::optional<std::string> sub;
    std::string expected;
  };
  // Resource paths are encoded so they stay below the resource folder: ".." becomes "_up_", a
  // leading slash becomes "_root_", and "." is dropped, so "/etc/./p/../q" ends in
  // _root_/etc/p/_up_/q. Other folders join the text as given, keep its dots, and let an absolute
  // path replace the folder.
  const std::vector<Case> cases = {
      {Os::MacOS, BaseDirectory::AppLog, {}, "/Users/u/Library/Logs/ai.karvel.qorva"},
      {Os::MacOS, BaseDirectory::Resource, "../x",
       "/Applications/KQ.app/Contents/Resources/_up_/x"},
      {Os::MacOS, BaseDirectory::Resource, "/etc/./p/../q",
       "/Applications/KQ.app/Contents/Resources/_root_/etc/p/_up_/q"},
      {Os::MacOS, BaseDirectory::Resource, "./a/b", "/Applications/KQ.app/Contents/Resources/a/b"},
      {Os::MacOS, BaseDirectory::Document, "a/../b", "/Users/u/Documents/a/../b"},
      {Os::MacOS, BaseDirectory::Document, "/abs", "/abs"},
      {Os::Linux, BaseDirectory::Resource, "../x",
       "/Applications/KQ.app/Contents/lib/karvelqorva/_up_/x"},
      {Os::MacOS, BaseDirectory::Runtime, "x", "error unknown path"},
      {Os::MacOS, BaseDirectory::Template, {}, "error unknown path"},
  };
  for (const Case& c : cases) {
    // A folder that base_directory reports as nullopt turns into a thrown "unknown path" here,
    // with or without a sub-path.
    EXPECT_EQ(outcome([&] { return path::resolve_directory(c.os, c.dir, c.sub, env, kId); }),
              c.expected)
        << static_cast<int>(c.dir) << " " << c.sub.value_or("(none)");
  }
}

class PathFamilyTest : public ::testing::Test {
 protected:
  testing::FakeHost host;
  // Empty means the current directory can be read. The callback checks this on each call, so a
  // test may set it after the family is built.
  std::string cwd_error;
  // Declared after host and cwd_error because members are built in order, and the family is
  // constructed with host while its callback reads cwd_error through this.
  PathFamily family{host, Os::MacOS, environment("/Users/u"), [this] {
                      if (!cwd_error.empty()) throw std::runtime_error(cwd_error);
                      return std::string("/work/dir");
                    }};

  std::string call(const std::string& command, std::string_view payload) {
    return answer(testing::invoke(family, command, json::parse(payload)));
  }
};

// Runs the commands end to end, including argument decoding. Numbers 0 and 24 sit just outside the
// accepted range and are rejected as invalid arguments, whereas 22 is accepted but has no macOS
// folder, so it fails later with "unknown path". A null "ext" acts as no suffix.
TEST_F(PathFamilyTest, Commands) {
  const std::string all_numbers =
      "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"resolve_directory", R"({"directory":17})", R"(ok "/Users/u/Library/Logs/ai.karvel.qorva")"},
      {"resolve_directory", R"({"directory":21,"path":"a"})", R"(ok "/Users/u/a")"},
      {"resolve_directory", R"({"directory":22})", "error unknown path"},
      {"resolve_directory", R"({"directory":24})",
       "error invalid args `directory` for command `resolve_directory`: invalid value: 24, "
       "expected one of: " +
           all_numbers},
      {"resolve_directory", R"({"directory":0})",
       "error invalid args `directory` for command `resolve_directory`: invalid value: 0, "
       "expected one of: " +
           all_numbers},
      {"resolve_directory", R"({"directory":"1"})",
       "error invalid args `directory` for command `resolve_directory`: invalid type: string "
       "\"1\", expected u32"},
      {"resolve", R"({"paths":["a","/x"]})", R"(ok "/x")"},
      {"resolve", R"({"paths":["b"]})", R"(ok "/work/dir/b")"},
      {"normalize", R"({"path":"a/./b/../c/"})", R"(ok "a/c/")"},
      {"join", R"({"paths":["a","..","b"]})", R"(ok "b")"},
      {"join", R"({"paths":[1]})",
       "error invalid args `paths` for command `join`: invalid type: integer `1`, expected a "
       "string"},
      {"dirname", R"({"path":"/"})", "error path does not have a parent"},
      {"extname", R"({"path":"archive.tar.gz"})", R"(ok "gz")"},
      {"basename", R"({"path":"/a/b.txt","ext":".txt"})", R"(ok "b")"},
      {"basename", R"({"path":"/a/b.txt","ext":null})", R"(ok "b.txt")"},
      {"is_absolute", R"({"path":"/a"})", "ok true"},
      {"is_absolute", R"({})",
       "error invalid args `path` for command `is_absolute`: command is_absolute missing "
       "required key path"},
  };
  for (const auto& [command, payload, expected] : cases) {
    EXPECT_EQ(call(command, payload), expected) << command << " " << payload;
  }
}

TEST_F(PathFamilyTest, ResolveReportsAnUnreadableCurrentDir) {
  // The path in the call is relative, so resolving it needs the current directory and runs into
  // the throwing callback. The exception text must appear after the fixed prefix.
  cwd_error = "No such file or directory";
  EXPECT_EQ(call("resolve", R"({"paths":["a"]})"),
            "error failed to read current dir: No such file or directory");
}

TEST_F(PathFamilyTest, KnowsItsCommands) {
  EXPECT_EQ(family.name(), "path");
  for (std::string_view c : {"resolve_directory", "resolve", "normalize", "join", "dirname",
                             "extname", "basename", "is_absolute"}) {
    EXPECT_TRUE(family.has_command(c)) << c;
  }
  // A name outside the list, and the empty name, must be refused.
  EXPECT_FALSE(family.has_command("sep"));
  EXPECT_FALSE(family.has_command(""));
}

}  // namespace
}  // namespace kq::commands
