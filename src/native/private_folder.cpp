#include "native/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "base/failure.hpp"

namespace kq::native {

namespace {

[[noreturn]] void cannot_use(const std::filesystem::path& folder, int error) {
  throw Failure("the folder " + folder.string() + " cannot be used: " + std::strerror(error));
}

}  // namespace

void prepare_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) cannot_use(folder, ec.value());
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) cannot_use(folder, errno);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) cannot_use(folder, errno);
  if (!S_ISDIR(st.st_mode)) cannot_use(folder, ENOTDIR);
  // A folder made earlier with the default mode (by the web view itself, which did so before
  // this check existed) is tightened; one that is not ours is left as its owner made it.
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 &&
      ::chmod(folder.c_str(), st.st_mode & 0700) != 0)
    cannot_use(folder, errno);
  // Whether a file can be made there: the mode bits do not tell for a read-only file system, an
  // ACL or another user's folder.
  std::string probe = (folder / ".write-check-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) cannot_use(folder, errno);
  ::close(fd);
  ::unlink(probe.c_str());
}

}  // namespace kq::native
