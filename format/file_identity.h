// File identity: what a name opened for writing reaches once its symbolic links are followed,
// as the open would follow them. Two names are one file when they reach one existing file
// (device and inode), or one name in one folder (the folder's device and inode) where no file
// is yet. Used by the opens, the duplicate checks of both programs and the temporary beside
// each replaced file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace rec {

struct FileIdentity {
  bool exists = false;   // the name reaches a file (of any kind)
  bool regular = false;  // a regular file
  dev_t device = 0;      // of the file when it exists, else of its folder
  ino_t inode = 0;       // likewise
  std::string entry;     // the last part of the resolved path, where no file exists yet
  std::string resolved;  // the name with its symbolic links followed: where the file lies
  std::string folder;    // the folder of `resolved` ("." for a name without a slash)
};

// Follows the symbolic links of `name` (a dangling one too: to the name it points at) and
// identifies what it reaches. A folder that cannot be looked at leaves its identity at 0: the
// open itself then fails.
FileIdentity identifyTarget(std::string_view name);

bool sameFile(const FileIdentity& a, const FileIdentity& b);

// For hash tables of identities: equal identities hash alike.
struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& id) const noexcept;
};
struct FileIdentityEqual {
  bool operator()(const FileIdentity& a, const FileIdentity& b) const noexcept {
    return sameFile(a, b);
  }
};

// The first output of a run that would overwrite one of its inputs or another of its outputs,
// each name taken by its identity (a symbolic or hard link, "./", "sub/.." and a dangling link all
// reach the one file): `output` its index, `other` the input's index (`otherIsInput`) or the
// earlier output's. Inputs are looked at first. An empty name is no file; "-" (standard output)
// is one only with another "-". Every analysis checks its names so before it reads anything.
struct FileClash {
  bool found = false;
  std::size_t output = 0;
  std::size_t other = 0;
  bool otherIsInput = false;
};
FileClash findFileClash(std::span<const std::string> inputs, std::span<const std::string> outputs);

}  // namespace rec
