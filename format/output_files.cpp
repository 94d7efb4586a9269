// The run's table of output files: each file written as a temporary beside the one it
// replaces (or in place), committed as it closes or all at the end of the run, and the
// temporaries removed at an early end or a stopping signal. The writing of records is in
// record_writer.cpp; output_files.h is the seam between the two.
#include "format/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "format/file_identity.h"
#include "format/open_reason.h"
#include "format/record_writer.h"

namespace rec {

namespace {

// The files open for writing, run-wide, and (AllAtEnd) those closed but not yet committed. A
// program that ends by an I/O error report (a read that fails after part of a results file was
// written) or that never closes a file still gets every record it wrote into the file, in the
// dialogs: the records gathered here are handed over at exit. The table grows with the run; a
// unit knows its entry, so that opening, closing and committing cost the same for the last of
// 100,000 files as for the first. Worker threads close their files, and the signal thread
// removes the temporaries: the table is theirs under its lock.
struct FileEntry {
  enum class State : std::uint8_t { Free, Open, Closed, Failed };
  State state = State::Free;
  OutputUnit* unit = nullptr;  // while open
  int number = 0;              // the unit number and name the reports give
  std::string name;
  std::string temporary;  // empty: written in place
  std::string target;     // the file the temporary replaces (links followed)
  bool existed = false;   // a file was there at the open
  bool regular = false;   // a regular file, or a name where none was yet
  bool inPlace = false;   // written in place: no temporary to remove
};
std::mutex tableLock;
std::vector<FileEntry> fileTable;
std::vector<std::size_t> freeEntries;
CommitMode commitMode = CommitMode::AtClose;
constexpr std::size_t NO_SLOT = static_cast<std::size_t>(-1);

// Files that failed when a unit went out of use unclosed. A destructor cannot end the program,
// so their reports wait for the hand-over at exit.
struct LateFailure {
  int unit = 0;
  std::string name;
};
#ifndef REC_LIBRARY
std::vector<LateFailure> lateFailures;
bool exitHandOverSet = false;
#endif

bool isRegistered(const OutputUnit& u) {
  return u.slot != NO_SLOT;
}

// Takes the unit's entry out of the table (the caller holds the lock); the entry is free again.
void releaseEntry(OutputUnit& u) {
  if (u.slot == NO_SLOT) return;
  FileEntry& e = fileTable[u.slot];
  e = FileEntry{};
  freeEntries.push_back(u.slot);
  u.slot = NO_SLOT;
}

void removeTemporary(const FileEntry& e) {
  if (!e.temporary.empty()) (void)::unlink(e.temporary.c_str());
}

}  // namespace

// An existing file written in place is emptied only when its first record goes into it (or at a
// normal close), so that a run that fails before writing to it leaves it as it was. Returns false
// when the file cannot be emptied.
bool emptyBeforeFirstRecord(OutputUnit& out) {
  if (!out.emptyOnFirstRecord) return true;
  out.emptyOnFirstRecord = false;
  return ::ftruncate(::fileno(out.stream), 0) == 0;
}

namespace {

// Writes out what an open file unit holds and closes its stream, without a report. Returns false
// when the records could not all be written or the close failed.
bool closeStreamQuietly(OutputUnit& out) {
  bool ok = !out.failed;
  if (!out.pending.empty()) {
    ok = ok && emptyBeforeFirstRecord(out) &&
         std::fwrite(out.pending.data(), 1, out.pending.size(), out.stream) == out.pending.size();
    out.pending.clear();
  }
  if (out.ownsStream) {
    if (std::fclose(out.stream) != 0) ok = false;
  } else if (std::fflush(out.stream) != 0) {
    ok = false;
  }
  out.stream = nullptr;
  return ok;
}

// The temporary takes the place of its file (the caller holds the lock). Returns false when the
// rename failed; the temporary is gone then too. An old file is exchanged with the temporary and
// then removed under the temporary's name: the name holds the old file or the new one at every
// instant, as with a rename over it, but the
// kernel is not asked to start writing the new file out first (ext4 does that for a rename onto
// an existing file, which made replacing files several times slower than creating them). Where
// the file system cannot exchange, a plain rename.
bool commitEntry(FileEntry& e) {
  if (e.temporary.empty()) return true;
  if (e.existed && ::renameat2(AT_FDCWD, e.temporary.c_str(), AT_FDCWD, e.target.c_str(),
                               RENAME_EXCHANGE) == 0) {
    removeTemporary(e);
    return true;
  }
  if (::rename(e.temporary.c_str(), e.target.c_str()) == 0) return true;
  removeTemporary(e);
  return false;
}

// An unclosed file at the dialogs' early end: written out and kept when it got a record or is
// new, as it would have been written in place; an old file that got none keeps what it held.
bool keepAtEarlyEnd(OutputUnit& out, FileEntry& e) {
  const bool keep = out.gotRecord || !e.existed;
  if (!keep) out.emptyOnFirstRecord = false;
  bool ok = closeStreamQuietly(out);
  if (keep && ok) {
    ok = commitEntry(e);
  } else {
    removeTemporary(e);
  }
  return ok;
}

// Closes a registered unit that goes out of use; a failure is kept for the hand-over at exit.
void closeUnused(OutputUnit& out) noexcept {
  if (!isRegistered(out)) {
    if (out.stream != nullptr && !out.ownsStream) (void)closeStreamQuietly(out);
    return;
  }
  const std::lock_guard<std::mutex> lock(tableLock);
  FileEntry& e = fileTable[out.slot];
  bool ok = true;
  if (commitMode == CommitMode::AtClose) {
    ok = keepAtEarlyEnd(out, e);
  } else {
    (void)closeStreamQuietly(out);
    removeTemporary(e);
  }
  releaseEntry(out);
#ifndef REC_LIBRARY
  if (!ok) lateFailures.push_back(LateFailure{out.unit, out.name});
#else
  // The library build: only a failed call leaves a unit unclosed, and its failure is what the
  // caller hears of.
  (void)ok;
#endif
}

// Removes the temporary of every file of the run that was not committed and closes the streams
// still open; with `name`, "<program>: not written, left as it was: NAME" for each.
void discardAll(bool name) {
  std::vector<std::string> names;
  std::vector<std::string> changed;  // written in place: what was there is gone already
  {
    const std::lock_guard<std::mutex> lock(tableLock);
    for (std::size_t k = 0; k < fileTable.size(); ++k) {
      FileEntry& e = fileTable[k];
      if (e.state == FileEntry::State::Free) continue;
      const bool touched = e.inPlace && (e.unit == nullptr || e.unit->gotRecord);
      if (e.unit != nullptr) {
        OutputUnit& out = *e.unit;
        out.pending.clear();  // nothing of a failed run goes into an old file
        if (out.emptyOnFirstRecord) out.emptyOnFirstRecord = false;
        if (out.stream != nullptr) (void)closeStreamQuietly(out);
        out.slot = NO_SLOT;
      }
      removeTemporary(e);
      if (e.regular) (touched ? changed : names).push_back(e.name);
      e = FileEntry{};
      freeEntries.push_back(k);
    }
  }
  if (!name) return;
  for (const std::string& n : names) printProgramLine("not written, left as it was: " + n);
  for (const std::string& n : changed) printProgramLine("written in place, not complete: " + n);
}

#ifndef REC_LIBRARY
// Runs at exit, before the destructors of the programs' run-wide units. A failure here can no
// longer take over the exit, so it gives its report and ends at once with its own status. The
// library build (REC_LIBRARY) hands nothing over at the exit of a process it does not own.
void handOverAtExit() {
  int failed = 0;
  for (const LateFailure& late : lateFailures) {
    printIoError(ERR_WRITE, late.unit, late.name);
    failed = ERR_WRITE;
  }
  lateFailures.clear();
  if (commitMode == CommitMode::AllAtEnd) {
    discardAll(true);
  } else {
    std::vector<LateFailure> failures;
    {
      const std::lock_guard<std::mutex> lock(tableLock);
      for (FileEntry& e : fileTable) {
        if (e.state != FileEntry::State::Open || e.unit == nullptr) continue;
        OutputUnit& out = *e.unit;
        if (!keepAtEarlyEnd(out, e)) failures.push_back(LateFailure{out.unit, out.name});
        out.slot = NO_SLOT;
        e = FileEntry{};
      }
      fileTable.clear();
      freeEntries.clear();
    }
    for (const LateFailure& f : failures) {
      printIoError(ERR_WRITE, f.unit, f.name);
      failed = ERR_WRITE;
    }
  }
  if (failed != 0) std::_Exit(failed);
}
#endif

}  // namespace

// A failed write. The unit is given up first, so that nothing it still holds is tried again:
// its temporary goes, and the old file stays as it was. Then the write-error report ends the
// program; with holdFailures the unit is only marked failed and the caller reports it.
void failWrite(OutputUnit& out) {
  const int cause = errno;  // of the write that failed, before the closes below change it
  out.pending.clear();
  if (out.holdFailures) {
    out.failed = true;
    out.writeError = cause;
    if (out.stream != nullptr && !out.console) {
      if (isRegistered(out)) {
        const std::lock_guard<std::mutex> lock(tableLock);
        FileEntry& e = fileTable[out.slot];
        if (out.ownsStream) (void)std::fclose(out.stream);
        removeTemporary(e);
        e.temporary.clear();
        e.state = FileEntry::State::Failed;
        e.unit = nullptr;
        out.slot = NO_SLOT;
      } else if (out.ownsStream) {
        (void)std::fclose(out.stream);
      }
      out.stream = nullptr;
    }
    return;
  }
  if (!out.console && out.stream != nullptr) {
    {
      const std::lock_guard<std::mutex> lock(tableLock);
      if (isRegistered(out)) {
        removeTemporary(fileTable[out.slot]);
        releaseEntry(out);
      }
    }
    if (out.ownsStream) (void)std::fclose(out.stream);
    out.stream = nullptr;
  }
  // A file that reached the process's limit on file size (ulimit -f; SIGXFSZ is ignored, so the
  // write fails with EFBIG) gets its reason named in the options modes: nothing else tells it
  // from a full disk.
  const std::string why = writeFailureReason(out.name, cause);
  if (openReasonsOn() && !why.empty()) failIo(ERR_WRITE, out.unit, out.name, why);
  failIo(ERR_WRITE, out.unit, out.name);
}

// True when `name` is the regular file that standard input reads: the answers being read,
// which the open would overwrite. A device or a terminal may serve both.
bool isConsoleInputFile(const std::string& name) {
  struct stat answers {};
  struct stat file {};
  if (::fstat(STDIN_FILENO, &answers) != 0 || !S_ISREG(answers.st_mode)) return false;
  if (::stat(name.c_str(), &file) != 0) return false;
  return file.st_dev == answers.st_dev && file.st_ino == answers.st_ino;
}

namespace {

std::atomic<unsigned> temporaryCount{0};

// A name beside the target's for its temporary: hidden, and unique to this process and open. A
// name without a slash stays without one.
std::string temporaryNameFor(const FileIdentity& id) {
  std::string name;
  const std::size_t slash = id.resolved.rfind('/');
  if (slash != std::string::npos) name = id.resolved.substr(0, slash + 1);
  name += '.';
  name += slash == std::string::npos ? id.resolved : id.resolved.substr(slash + 1);
  name += '.';
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(temporaryCount.fetch_add(1));
  name += ".part";
  return name;
}

// The part of a temporary's name after its folder, ".NAME.PID-N.part": NAME and PID, or false for
// any other name.
bool parseTemporaryName(std::string_view entry, std::string_view& base, long long& pid) {
  constexpr std::string_view SUFFIX = ".part";
  if (entry.size() < 1 + SUFFIX.size() || entry.front() != '.' || !entry.ends_with(SUFFIX)) {
    return false;
  }
  entry = entry.substr(1, entry.size() - 1 - SUFFIX.size());  // NAME.PID-N
  const std::size_t dot = entry.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view tail = entry.substr(dot + 1);
  const std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == tail.size()) return false;
  const char* end = tail.data() + dash;
  const auto [pidEnd, pidError] = std::from_chars(tail.data(), end, pid);
  if (pidError != std::errc{} || pidEnd != end || pid <= 0) return false;
  for (const char c : tail.substr(dash + 1)) {
    if (c < '0' || c > '9') return false;
  }
  base = entry.substr(0, dot);
  return true;
}

// Temporaries that a run stopped on the spot (SIGKILL, a power cut) left beside their files. One
// whose process is gone (kill says ESRCH), that is this user's and that nobody has written for ten
// minutes is removed when a later run replaces its file: a temporary of a live run, or of a run
// on another machine that shares the folder, stays. Each folder is read once per run, its
// candidates kept by file name, so that the last of 100,000 files in one folder costs what the
// first did.
constexpr std::time_t STALE_AFTER_SECONDS = 10 * 60;
std::mutex staleLock;
std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>>
    staleCandidates;  // folder -> file name -> temporaries' entries

void readTemporariesOf(const std::string& folder,
                       std::unordered_map<std::string, std::vector<std::string>>& byName) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* d = ::readdir(dir)) {
    std::string_view base;
    long long pid = 0;
    if (parseTemporaryName(d->d_name, base, pid)) byName[std::string(base)].emplace_back(d->d_name);
  }
  (void)::closedir(dir);
}

bool isStaleTemporary(const std::string& path, std::string_view entry) {
  std::string_view base;
  long long pid = 0;
  if (!parseTemporaryName(entry, base, pid) || pid == ::getpid()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    return false;
  }
  if (std::time(nullptr) - st.st_mtime < STALE_AFTER_SECONDS) return false;
  if (pid > static_cast<long long>(INT32_MAX)) return true;  // no such process can be
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void removeStaleTemporaries(const FileIdentity& id) {
  const std::size_t slash = id.resolved.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : id.resolved.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? id.resolved : id.resolved.substr(slash + 1);
  const std::lock_guard<std::mutex> lock(staleLock);
  auto [folder, fresh] = staleCandidates.try_emplace(id.folder);
  if (fresh) readTemporariesOf(id.folder, folder->second);
  const auto found = folder->second.find(base);
  if (found == folder->second.end()) return;
  for (const std::string& entry : found->second) {
    const std::string path = prefix + entry;
    if (isStaleTemporary(path, entry)) (void)::unlink(path.c_str());
  }
  folder->second.erase(found);
}

// Whether an existing file may be replaced by this process: a folder with the sticky bit (as the
// system's temporary folder) lets only the file's owner, the folder's owner or a privileged user
// exchange it, and the exchange is the last step of a run: found out then, it would fail the
// whole run. Such a file is written in place.
bool stickyFolderAllows(const FileIdentity& id, const struct stat& old) {
  struct stat folder {};
  if (::stat(id.folder.c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = ::geteuid();
  return me == 0 || me == old.st_uid || me == folder.st_uid;
}

// Opens the temporary for a regular file or a name where none is yet: null where the folder takes
// none (read-only, a name too long for another part), and the file is written in place. The
// replacement of an existing file keeps its owner and group, or it is not made: a file the process
// does not own whose owner or group it cannot give (a group-shared file written by a member) is
// written in place too, so that the others keep their access.
std::FILE* openTemporary(const FileIdentity& id, const struct stat& old, std::string& temporary) {
  if (id.exists && !stickyFolderAllows(id, old)) return nullptr;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = temporaryNameFor(id);
    errno = 0;
    std::FILE* stream = std::fopen(temporary.c_str(), "wbx");
    if (stream != nullptr) {
      struct stat made {};
      if (::fstat(::fileno(stream), &made) != 0 || !S_ISREG(made.st_mode)) {
        temporary.clear();  // not a file of its own after all: written in place
        return stream;
      }
      if (id.exists) {
        // The old file's owner and group, then its mode (a change of owner clears the set-ID
        // bits).
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(::fileno(stream), old.st_uid, old.st_gid) != 0 && old.st_uid != ::geteuid()) {
          (void)std::fclose(stream);
          (void)::unlink(temporary.c_str());
          temporary.clear();
          return nullptr;
        }
        (void)::fchmod(::fileno(stream), old.st_mode & 07777);
      }
      return stream;
    }
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return nullptr;
}

// A file written in place. An existing one that the C library's open refuses (its O_CREAT, in a
// sticky folder protected against creating over other users' files: fs.protected_regular) is
// opened once more without it.
std::FILE* openInPlace(const std::string& name, bool existed) {
  std::FILE* opened = std::fopen(name.c_str(), "ab");
  if (opened != nullptr || errno != EACCES || !existed) return opened;
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "ab");
  if (stream == nullptr) {
    const int error = errno;
    (void)::close(fd);
    errno = error;
  }
  return stream;
}

// The descriptor that a name of the process's own descriptors stands for (/dev/stdout,
// /dev/stderr, /dev/stdin, /dev/fd/N, /proc/self/fd/N), or -1 for any other name. Such a name is
// written through the descriptor, as `-` is: followed as a link, it would reach the file that
// the descriptor has open (`>> log.txt`), and the replacement would take that file's place.
int descriptorNamed(std::string_view name) {
  if (name == "/dev/stdin") return STDIN_FILENO;
  if (name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (!name.starts_with(folder) || name.size() == folder.size()) continue;
    const std::string_view digits = name.substr(folder.size());
    int descriptor = -1;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
    if (ec == std::errc{} && end == digits.data() + digits.size() && descriptor >= 0) {
      return descriptor;
    }
  }
  return -1;
}

// A unit set up to take a file's records, CR LF at their ends, under its number and name.
void startFileUnit(OutputUnit& out, int unit, std::string_view name) {
  out.unit = unit;
  out.name.assign(name);
  out.crlf = true;
  out.console = false;
  out.buffer = nullptr;
  out.ownsStream = true;
  out.gotRecord = false;
  out.failed = false;
  out.writeError = 0;
  out.emptyOnFirstRecord = false;
  out.pending.clear();
  out.pending.reserve(PENDING_CAPACITY);
  ignoreWriteSignals();
}

}  // namespace

namespace {

// Hands the open stream to the unit and enters it among the run's files (the caller holds the
// lock): `temporary` empty for a file written in place.
void enterInTable(OutputUnit& out, int unit, std::FILE* stream, std::string temporary,
                  const std::string& target, bool existed, bool regular) {
  out.stream = stream;
  // The records are gathered in `pending` and handed over a block at a time; a second buffer
  // in the C stream would only delay a write failure to the close.
  std::setvbuf(out.stream, nullptr, _IONBF, 0);
  std::size_t slot = 0;
  if (!freeEntries.empty()) {
    slot = freeEntries.back();
    freeEntries.pop_back();
  } else {
    slot = fileTable.size();
    fileTable.emplace_back();
  }
  FileEntry& e = fileTable[slot];
  e.state = FileEntry::State::Open;
  e.unit = &out;
  e.number = unit;
  e.name = out.name;
  e.temporary = std::move(temporary);
  e.target = target;
  e.existed = existed;
  e.regular = regular;
  e.inPlace = e.temporary.empty();
  out.slot = slot;
#ifndef REC_LIBRARY
  if (!exitHandOverSet) {
    exitHandOverSet = true;
    std::atexit(handOverAtExit);
  }
#endif
}

}  // namespace

int tryOpenForWriting(OutputUnit& out, int unit, std::string_view name, int& error) {
  if (out.stream != nullptr && !out.console) closeOutput(out);
  startFileUnit(out, unit, trimmedName(name));
  error = 0;
  // A name holding a NUL would open the file named by its first part.
  if (out.name.find('\0') != std::string::npos) return ERR_OPEN_FAILURE;
  if (isConsoleInputFile(out.name)) return ERR_OPEN_FAILURE;

  const int descriptor = descriptorNamed(out.name);
  if (descriptor >= 0) {
    // A duplicate of the descriptor, never a second open: the file it has open is neither
    // replaced nor emptied, and the records go where the descriptor writes (at the end for
    // `>>`). Closing the unit closes the duplicate only.
    errno = 0;
    const int copy = ::dup(descriptor);
    std::FILE* stream = copy < 0 ? nullptr : ::fdopen(copy, "wb");
    if (stream == nullptr) {
      error = errno;
      if (copy >= 0) (void)::close(copy);
      return openFailureNumber(error);
    }
    const std::lock_guard<std::mutex> lock(tableLock);
    enterInTable(out, unit, stream, std::string(), out.name, true, false);
    return 0;
  }
  {
    // A loop of symbolic links reaches no file: refused with the system's reason, as the shell
    // refuses it, rather than replaced by a regular file.
    struct stat reached {};
    if (::stat(out.name.c_str(), &reached) != 0 && errno == ELOOP) {
      error = ELOOP;
      return openFailureNumber(error);
    }
  }

  const FileIdentity id = identifyTarget(out.name);
  struct stat old {};
  const bool existed = id.exists && ::stat(id.resolved.c_str(), &old) == 0;
  // A file the user may not write is not replaced either: refused as its open in place would be.
  if (existed && S_ISREG(old.st_mode) && ::access(id.resolved.c_str(), W_OK) != 0) {
    error = errno;
    return openFailureNumber(error);
  }
  const bool replaceable = !existed || (S_ISREG(old.st_mode) && old.st_nlink == 1);
  if (replaceable) removeStaleTemporaries(id);
  std::string temporary;
  std::FILE* stream = nullptr;
  // The temporary is made and entered in the table under the lock, so that a signal taken in
  // between cannot leave it behind.
  std::unique_lock<std::mutex> lock(tableLock);
  if (replaceable) stream = openTemporary(id, old, temporary);
  if (stream == nullptr) {
    // In place: opened without being emptied, so that an existing file loses its contents only
    // when the first record goes into it. Until then every write goes to the end, which is then
    // its start.
    errno = 0;
    stream = openInPlace(out.name, existed);
    if (stream == nullptr) {
      error = errno;
      return openFailureNumber(error);
    }
    struct stat file {};
    out.emptyOnFirstRecord =
        ::fstat(::fileno(stream), &file) == 0 && S_ISREG(file.st_mode) && file.st_size > 0;
  }
  enterInTable(out, unit, stream, std::move(temporary), id.resolved, existed,
               !existed || S_ISREG(old.st_mode));
  return 0;
}

void openForWriting(OutputUnit& out, int unit, std::string_view name) {
  int error = 0;
  const int number = tryOpenForWriting(out, unit, name, error);
  if (number == 0) return;
  flushConsoleOutput();
  printIoError(number, unit, out.name);
  printOpenReason(out.name, error, true);
  if (error == EMFILE) {
    std::size_t open = 1;
    {
      const std::lock_guard<std::mutex> lock(tableLock);
      for (const FileEntry& e : fileTable) open += e.state == FileEntry::State::Open ? 1 : 0;
    }
    printTooManyOpenFiles(open);
  }
  endProgram(number);
}

void standardOutputAsFile(OutputUnit& out) {
  startFileUnit(out, CONSOLE_OUTPUT_UNIT, CONSOLE_OUTPUT_NAME);
  out.stream = stdout;
  out.ownsStream = false;
}

void setCommitMode(CommitMode mode) {
  commitMode = mode;
}

CommitMode currentCommitMode() {
  return commitMode;
}

bool commitOutputs() {
  std::vector<LateFailure> failures;
  {
    const std::lock_guard<std::mutex> lock(tableLock);
    for (std::size_t k = 0; k < fileTable.size(); ++k) {
      FileEntry& e = fileTable[k];
      if (e.state != FileEntry::State::Closed) continue;
      if (!commitEntry(e)) failures.push_back(LateFailure{e.number, e.name});
      e = FileEntry{};
      freeEntries.push_back(k);
    }
  }
  for (const LateFailure& f : failures) printIoError(ERR_WRITE, f.unit, f.name);
  return failures.empty();
}

void discardOutputs() {
  discardAll(false);
}

void printTooManyOpenFiles(std::size_t outputs) {
  rlimit files{};
  std::string line = "too many open files: " + std::to_string(outputs) + " output";
  if (outputs != 1) line += 's';
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    line += ", limit " + std::to_string(files.rlim_cur);
  }
  printProgramLine(line);
}

#if !defined(REC_END_THROWS) && !defined(REC_LIBRARY)
namespace {

// The signal thread: waits for a stopping signal, removes every temporary, then lets the signal
// end the program as it would have without it.
void takeSignals(sigset_t signals) {
  int signal = 0;
  while (::sigwait(&signals, &signal) != 0) {
  }
  {
    // Held to the end: no file is opened, committed or removed after this.
    tableLock.lock();
    for (const FileEntry& e : fileTable) {
      if (e.state != FileEntry::State::Free) removeTemporary(e);
    }
  }
  (void)std::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  (void)::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  (void)::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace
#endif

void removeTemporariesOnSignals() {
#if !defined(REC_END_THROWS) && !defined(REC_LIBRARY)
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  try {
    std::thread(takeSignals, signals).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the signals end the program as before, temporaries left behind.
    (void)::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
#endif
}

OutputUnit::OutputUnit(OutputUnit&& other) noexcept
    : unit(other.unit),
      name(std::move(other.name)),
      stream(other.stream),
      crlf(other.crlf),
      console(other.console),
      buffer(other.buffer),
      pending(std::move(other.pending)),
      emptyOnFirstRecord(other.emptyOnFirstRecord),
      ownsStream(other.ownsStream),
      gotRecord(other.gotRecord),
      holdFailures(other.holdFailures),
      failed(other.failed),
      writeError(other.writeError),
      slot(other.slot) {
  if (slot != NO_SLOT) {
    const std::lock_guard<std::mutex> lock(tableLock);
    fileTable[slot].unit = this;  // the open file now belongs here
  }
  other.slot = NO_SLOT;
  other.stream = nullptr;
  other.buffer = nullptr;
}

OutputUnit& OutputUnit::operator=(OutputUnit&& other) noexcept {
  if (this == &other) return *this;
  closeUnused(*this);
  unit = other.unit;
  name = std::move(other.name);
  stream = other.stream;
  crlf = other.crlf;
  console = other.console;
  buffer = other.buffer;
  pending = std::move(other.pending);
  emptyOnFirstRecord = other.emptyOnFirstRecord;
  ownsStream = other.ownsStream;
  gotRecord = other.gotRecord;
  holdFailures = other.holdFailures;
  failed = other.failed;
  writeError = other.writeError;
  slot = other.slot;
  if (slot != NO_SLOT) {
    const std::lock_guard<std::mutex> lock(tableLock);
    fileTable[slot].unit = this;
  }
  other.slot = NO_SLOT;
  other.stream = nullptr;
  other.buffer = nullptr;
  return *this;
}

OutputUnit::~OutputUnit() {
  // A file unit that goes out of use unclosed is closed, so its records are not lost; as at a
  // failed run's end, a file that got none keeps what it held.
  closeUnused(*this);
}

namespace {

// Writes out what is buffered and closes the file. A file that got no record is emptied (the
// normal end: it then holds what the run wrote, nothing) or, after a failed run, kept. The
// temporary then takes the old file's place, now (AtClose) or at the commit (AllAtEnd).
void closeFile(OutputUnit& out, bool failedRun) {
  if (out.buffer != nullptr) return;
  if (out.console) {
    flushOutput(out);
    return;
  }
  if (out.stream == nullptr) return;
  drainPending(out);
  if (out.stream == nullptr) return;  // the write failed, and the failure is held
  if (failedRun) out.emptyOnFirstRecord = false;
  if (!emptyBeforeFirstRecord(out)) {
    failWrite(out);
    return;
  }
  std::FILE* stream = out.stream;
  const bool closed = out.ownsStream ? std::fclose(stream) == 0 : std::fflush(stream) == 0;
  const int closeError = closed ? 0 : errno;
  out.stream = nullptr;
  bool committed = true;
  if (isRegistered(out)) {
    const std::lock_guard<std::mutex> lock(tableLock);
    FileEntry& e = fileTable[out.slot];
    e.unit = nullptr;
    const bool discard =
        !closed ||
        (failedRun && (commitMode == CommitMode::AllAtEnd || (!out.gotRecord && e.existed)));
    if (discard) {
      removeTemporary(e);
      releaseEntry(out);
    } else if (commitMode == CommitMode::AllAtEnd) {
      e.state = FileEntry::State::Closed;
      out.slot = NO_SLOT;
    } else {
      committed = commitEntry(e);
      releaseEntry(out);
    }
  }
  if (closed && committed) return;
  if (out.holdFailures) {
    out.failed = true;
    out.writeError = closeError;
    return;
  }
  const std::string why = writeFailureReason(out.name, closeError);
  if (openReasonsOn() && !why.empty()) failIo(ERR_WRITE, out.unit, out.name, why);
  failIo(ERR_WRITE, out.unit, out.name);
}

}  // namespace

void closeOutput(OutputUnit& out) {
  closeFile(out, false);
}

void closeAfterFailure(OutputUnit& out) {
  closeFile(out, true);
}

}  // namespace rec
