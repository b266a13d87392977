/*
 * Checks prepare_private_folder on a real file system: a folder must end up with mode 0700 whether
 * it is new or was open to others, and a path that cannot be used must raise a Failure that names
 * it. Each test gets its own temporary root, made in SetUp and deleted in TearDown.
 */
#include "native/private_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/failure.hpp"

namespace kq::native {
namespace {

namespace fs = std::filesystem;

class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kq-private-folder-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers of a run that never reached TearDown go
    // first.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static unsigned mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Keeps the set-id and sticky bits too, so a result of 0700 also means that none of those is
    // set.
    return st.st_mode & 07777;
  }
  static std::string failure(const fs::path& folder) {
    try {
      prepare_private_folder(folder);
    } catch (const Failure& f) {
      return f.what();
    }
    return "";
  }

  fs::path root_;
};

TEST_F(PrivateFolder, MakesItOwnerOnlyAndTightensAnOldOne) {
  const fs::path fresh = root_ / "data" / "ai.example" / "webkit";
  // `data` does not exist yet, so this call has to make the missing parent as well.
  prepare_private_folder(root_ / "data" / "ai.example");
  prepare_private_folder(fresh);
  EXPECT_EQ(mode(root_ / "data" / "ai.example"), 0700u);
  EXPECT_EQ(mode(fresh), 0700u);

  const fs::path old = root_ / "old";
  ::mkdir(old.c_str(), 0755);
  std::ofstream(old / "cookies.sqlite") << "kept";
  prepare_private_folder(old);
  EXPECT_EQ(mode(old), 0700u);
  EXPECT_TRUE(fs::exists(old / "cookies.sqlite"));
  EXPECT_EQ(std::distance(fs::directory_iterator(old), fs::directory_iterator()), 1)
      << "the write check leaves nothing behind";
}

TEST_F(PrivateFolder, NamesTheFolderAndTheReasonWhenItCannotBeUsed) {
  std::ofstream(root_ / "file") << "x";
  struct Case {
    fs::path folder;
    std::string reason;
  };
  const Case cases[] = {
      {root_ / "file", "Not a directory"},                 // a file where the folder goes
      {root_ / "file" / "ai.example", "Not a directory"},  // a file where a parent goes
      {"/proc/self/kq-private-folder", "No such file or directory"},  // cannot be made
  };
  // The message names the folder asked for, even when a parent is the obstacle, as in the second
  // case.
  for (const Case& c : cases)
    EXPECT_EQ(failure(c.folder),
              "the folder " + c.folder.string() + " cannot be used: " + c.reason);
}

}  // namespace
}  // namespace kq::native
