// The folders in which the web view keeps the product's website data and cache: made before the
// web view's session exists, and readable by their owner alone, as a browser keeps a profile.
#pragma once

#include <filesystem>

namespace kq::native {

// Makes `folder` (and its missing parents) so that it can be used: the folder itself with mode
// 0700, an existing one of ours tightened to 0700, and a file can be written in it. Throws
// Failure "the folder <folder> cannot be used: <reason>" otherwise (the reason is the system's,
// such as "Not a directory" or "Read-only file system").
void prepare_private_folder(const std::filesystem::path& folder);

}  // namespace kq::native
