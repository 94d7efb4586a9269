// The reasons of failed opens in words, against a scratch tree made for each: the first folder
// that is missing, the file that stands where a folder should, a folder in place of a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "format/open_reason.h"

namespace {

namespace fs = std::filesystem;

// The errno values are handed straight to openFailureReason and no open is attempted, so the
// refused-permission and read-only rows give the same result for root. The tree still has to
// exist, because ENOENT alone does not say which folder is missing.
TEST(OpenReason, SaysWhichPartIsMissingOrWrong) {
  const fs::path dir = fs::temp_directory_path() / ("open_reason_" + std::to_string(::getpid()));
  // The process id keeps concurrent runs apart; an id used again could meet an old tree, so that
  // goes first.
  fs::remove_all(dir);
  fs::create_directories(dir / "here");
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // cases run.
  std::ofstream(dir / "afile") << "x";
  const std::string d = dir.string();
  struct Case {
    std::string name;
    int error;
    bool writing;
    std::string want;
  };
  // For here/a/b/o.txt both a and b are missing, and the text must name here/a, the outermost.
  for (const Case& c : {
           Case{d + "/nodir/o.txt", ENOENT, true,
                "cannot create " + d + "/nodir/o.txt: the folder " + d + "/nodir does not exist"},
           Case{d + "/here/a/b/o.txt", ENOENT, true,
                "cannot create " + d + "/here/a/b/o.txt: the folder " + d +
                    "/here/a does not exist"},
           Case{d + "/here/deck.txt", ENOENT, false,
                "cannot open " + d + "/here/deck.txt: there is no file of that name"},
           Case{d + "/afile/o.txt", ENOTDIR, true,
                "cannot create " + d + "/afile/o.txt: " + d + "/afile is a file, not a folder"},
           Case{d + "/here", EISDIR, true, "cannot create " + d + "/here: it is a folder"},
           Case{d + "/here/o.txt", EACCES, true,
                "cannot create " + d + "/here/o.txt: the folder " + d +
                    "/here does not let you create files in it"},
           Case{d + "/afile", EACCES, false,
                "cannot open " + d + "/afile: the file's permissions do not let you read it"},
           Case{"o.txt", EROFS, true, "cannot create o.txt: the file system is read-only"},
       }) {
    // EXPECT rather than ASSERT, so a mismatch still reaches the removal below.
    EXPECT_EQ(rec::openFailureReason(c.name, c.error, c.writing), c.want) << c.name;
  }
  fs::remove_all(dir);
}

}  // namespace
