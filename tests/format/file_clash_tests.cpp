// The check of a run's outputs against its inputs and each other by file identity, against a
// scratch tree: a record, a symbolic and a hard link to it, a dangling link, a folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/file_identity.h"

namespace {

namespace fs = std::filesystem;

TEST(FileClash, OutputsMeetInputsAndEachOtherByIdentity) {
  const fs::path dir = fs::temp_directory_path() / ("file_clash_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "rec.csv") << "time,level\n";
  fs::create_symlink("rec.csv", dir / "soft.csv");
  fs::create_hard_link(dir / "rec.csv", dir / "hard.csv");
  fs::create_symlink("new.txt", dir / "dangling.txt");
  const std::string d = dir.string() + "/";
  struct Case {
    std::vector<std::string> outputs;
    rec::FileClash want;
  };
  const std::vector<std::string> inputs = {d + "deck.txt", d + "rec.csv"};
  for (const Case& c : {
           Case{{d + "a.txt", d + "b.txt", "-"}, {}},
           Case{{d + "a.txt", d + "soft.csv"}, {true, 1, 1, true}},
           Case{{d + "sub/../hard.csv"}, {true, 0, 1, true}},
           Case{{d + "./deck.txt"}, {true, 0, 0, true}},  // an input not yet there: by its name
           Case{{d + "new.txt", "", d + "dangling.txt"}, {true, 2, 0, false}},
           Case{{"-", d + "a.txt", "-"}, {true, 2, 0, false}},
           Case{{d + "sub/a.txt", d + "a.txt"}, {}},
       }) {
    const rec::FileClash got = rec::findFileClash(inputs, c.outputs);
    const std::string label = c.outputs.back();
    EXPECT_EQ(got.found, c.want.found) << label;
    EXPECT_EQ(got.output, c.want.output) << label;
    EXPECT_EQ(got.other, c.want.other) << label;
    EXPECT_EQ(got.otherIsInput, c.want.otherIsInput) << label;
  }
  fs::remove_all(dir);
}

}  // namespace
