// Package information: the program's name and semantic version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kq::config {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // "1.0.0", with "-pre.release" and "+build" parts when present.
  std::string to_string() const;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

}  // namespace kq::config
