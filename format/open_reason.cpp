// The reasons of failed opens in words: the errno as the system gives it, and for a missing file
// or folder the first part of the path that is not there.
#include "format/open_reason.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "format/io_error.h"

namespace rec {

namespace {

bool reasonsOn = false;

// The first folder on the path to `name` that does not exist ("" when every one does).
std::string firstMissingFolder(std::string_view name) {
  const std::filesystem::path path{std::string(name)};
  std::filesystem::path folder;
  const std::filesystem::path parent = path.parent_path();
  for (const std::filesystem::path& part : parent) {
    folder /= part;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return folder.string();
  }
  return {};
}

// The first part of the path to `name` that exists but is no folder ("" when there is none).
std::string firstFileOnPath(std::string_view name) {
  const std::filesystem::path parent = std::filesystem::path{std::string(name)}.parent_path();
  std::filesystem::path folder;
  for (const std::filesystem::path& part : parent) {
    folder /= part;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return folder.string();
  }
  return {};
}

std::string folderOf(std::string_view name) {
  const std::filesystem::path parent = std::filesystem::path{std::string(name)}.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

void setOpenReasons(bool on) {
  reasonsOn = on;
}

bool openReasonsOn() {
  return reasonsOn;
}

std::string openFailureReason(std::string_view name, int error, bool writing) {
  const std::string file(name);
  std::string why = (writing ? "cannot create " : "cannot open ") + file + ": ";
  switch (error) {
    case ENOENT: {
      const std::string missing = firstMissingFolder(name);
      if (!missing.empty()) return why + "the folder " + missing + " does not exist";
      return why +
             (writing ? "a link of that name points nowhere" : "there is no file of that name");
    }
    case ENOTDIR: {
      const std::string blocking = firstFileOnPath(name);
      if (!blocking.empty()) return why + blocking + " is a file, not a folder";
      return why + "a part of the path is not a folder";
    }
    case EACCES:
    case EPERM: {
      struct stat st {};
      if (::stat(file.c_str(), &st) == 0) {
        return why + "the file's permissions do not let you " + (writing ? "write" : "read") +
               " it";
      }
      return why + "the folder " + folderOf(name) + " does not let you " +
             (writing ? "create files in it" : "look into it");
    }
    case EISDIR:
      return why + "it is a folder";
    case EROFS:
      return why + "the file system is read-only";
    case ENOSPC:
      return why + "the disk is full";
    case EDQUOT:
      return why + "the disk quota is used up";
    case ENAMETOOLONG:
      return why + "the name is too long for the file system";
    case ELOOP:
      return why + "its symbolic links go round in a loop";
    default:
      return why + std::strerror(error);
  }
}

void printOpenReason(std::string_view name, int error, bool writing) {
  // Too many open files has a line of its own, with the counts.
  if (!reasonsOn || error == 0 || error == EMFILE) return;
  printProgramLine(openFailureReason(name, error, writing));
}

std::string writeFailureReason(std::string_view name, int error) {
  if (error != EFBIG) return {};
  return "cannot write " + std::string(name) + ": the limit on file size (ulimit -f) is reached";
}

void printWriteReason(std::string_view name, int error) {
  const std::string why = writeFailureReason(name, error);
  if (reasonsOn && !why.empty()) printProgramLine(why);
}

void failOpen(int number, int unit, std::string_view name, int error, bool writing) {
  // The dialogs' report, exactly as failIo makes it.
  if (!reasonsOn || error == 0) failIo(number, unit, name);
  flushConsoleOutput();
  printIoError(number, unit, name);
  printOpenReason(name, error, writing);
  endProgram(number);
}

}  // namespace rec
