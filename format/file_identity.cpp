// File identity: symbolic links followed by hand (a dangling link names the file it would
// create), then the file's or its folder's device and inode.
#include "format/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace rec {

namespace {

// As many links as the kernel follows before it gives up (ELOOP).
constexpr int MAX_LINKS = 40;

// The folder part as stat can take it: "a/b.csv" gives "a", "/b.csv" gives "/", and a bare "b.csv"
// gives ".", the current folder.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string entryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Ends in one of two forms that sameFile tells apart by `exists`: a file that is there carries its
// own device and inode, one that is not carries its folder's, plus the entry name.
FileIdentity identifyTarget(std::string_view name) {
  FileIdentity id;
  std::string path(name);
  for (int links = 0; links < MAX_LINKS; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // Some file systems, /proc among them, report size 0 for a link, hence the 4096 bytes then.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) break;
    // readlink writes no terminating zero; its count alone gives the text's length.
    target.resize(static_cast<std::size_t>(n));
    // A relative target counts from the link's own folder: "a/link" pointing to "c" becomes "a/c".
    // A link named without a slash needs no prefix.
    if (!target.empty() && target.front() != '/' && path.find('/') != std::string::npos) {
      target = folderOf(path) + "/" + target;
    }
    path = std::move(target);
  }
  id.resolved = path;
  id.folder = folderOf(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  id.entry = entryOf(path);
  struct stat folder {};
  if (::stat(id.folder.c_str(), &folder) == 0) {
    id.device = folder.st_dev;
    id.inode = folder.st_ino;
  }
  return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists != b.exists) return false;
  // Two hard links to one file compare equal here, though their paths differ.
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  // No file yet: one entry of one folder. A folder that could not be looked at is compared by
  // the path as written.
  if (a.inode == 0 || b.inode == 0) return a.resolved == b.resolved;
  return a.device == b.device && a.inode == b.inode && a.entry == b.entry;
}

// Returns the first clash in output order, each output held against the inputs before the earlier
// outputs. Outputs {"a", "-", "-"} give {true, 2, 1, false}.
FileClash findFileClash(std::span<const std::string> inputs, std::span<const std::string> outputs) {
  const auto identify = [](const std::string& name) {
    return name == "-" ? FileIdentity{} : identifyTarget(name);
  };
  std::vector<FileIdentity> in;
  in.reserve(inputs.size());
  for (const std::string& name : inputs) in.push_back(identify(name));
  std::vector<FileIdentity> out;
  out.reserve(outputs.size());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    // Pushed even for an empty name or "-", so that out[b] stays in step with outputs[b].
    out.push_back(identify(outputs[k]));
    if (outputs[k].empty()) continue;
    const bool console = outputs[k] == "-";
    for (std::size_t i = 0; i < inputs.size() && !console; ++i) {
      if (!inputs[i].empty() && inputs[i] != "-" && sameFile(out[k], in[i])) {
        return FileClash{true, k, i, true};
      }
    }
    for (std::size_t b = 0; b < k; ++b) {
      // Past this line both are "-" or both are files, so two consoles clash without a look at
      // their identities.
      if (outputs[b].empty() || (outputs[b] == "-") != console) continue;
      if (console || sameFile(out[k], out[b])) return FileClash{true, k, b, false};
    }
  }
  return {};
}

std::size_t FileIdentityHash::operator()(const FileIdentity& id) const noexcept {
  std::size_t h = std::hash<unsigned long long>{}(static_cast<unsigned long long>(id.inode));
  h ^= std::hash<unsigned long long>{}(static_cast<unsigned long long>(id.device)) * 31U;
  // Hashes the text that sameFile compares for files not there yet, so new files in one folder,
  // alike in device and inode, still spread out.
  if (!id.exists) h ^= std::hash<std::string>{}(id.inode == 0 ? id.resolved : id.entry) * 131U;
  return h;
}

}  // namespace rec
