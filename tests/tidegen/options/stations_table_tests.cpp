// The stations table read in-process: columns in any order, the rows that do not fit the header,
// the outputs that are one file, and a run whose values are not finite numbers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/io_error.h"
#include "tidegen/options/run_request.h"
#include "tidegen/options/stations_table.h"
#include "tidegen/options/tide_run.h"

namespace {

namespace fs = std::filesystem;

// Each test makes its own directory, which the destructor removes with everything in it. The table
// tests feed text or output paths to functions that return a fault message, empty on success; the
// death test runs a whole request in a child process and reads the file it leaves.
struct TableDir {
  fs::path dir;
  TableDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    dir = fs::temp_directory_path() /
          (std::string("stations_") + info->name() + "_" + std::to_string(::getpid()));
    // Leftovers under the same name would make create_symlink and create_hard_link throw, so the
    // directory starts empty.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TableDir() { fs::remove_all(dir); }
  // A copy's destructor would delete the directory while the original still uses it.
  TableDir(const TableDir&) = delete;
  TableDir& operator=(const TableDir&) = delete;
  TableDir(TableDir&&) = delete;
  TableDir& operator=(TableDir&&) = delete;

  // Each call replaces the previous table. The temporary stream closes at the end of its
  // statement, so the text is in the file before the path is returned.
  std::string write(const std::string& text) const {
    const fs::path path = dir / "table.csv";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

TEST(StationsTable, ColumnsInAnyOrderGoToTheirOwnValues) {
  const TableDir t;
  std::vector<tidegen::StationPass> passes;
  const std::string path = t.write(
      "output,zone,azimuth,type,height,lon,lat\n"
      "\"well, seven.txt\",-03:30,45.5,tilt,120.5,-116.75,36.25\n");
  ASSERT_EQ(tidegen::readStationsTable(path, tidegen::OutputFormat::Csv, passes), "");
  ASSERT_EQ(passes.size(), 1U);
  const tidegen::StationPass& p = passes[0];
  // Exact comparison holds because these decimals are exact in binary floating point.
  EXPECT_EQ(p.latitude, 36.25F);
  EXPECT_EQ(p.longitude, -116.75F);
  EXPECT_EQ(p.height, 120.5F);
  EXPECT_EQ(p.tideType, 2);
  EXPECT_EQ(p.azimuth, 45.5F);
  // The sign covers the minutes too: -(3 * 60 + 30) = -210.
  EXPECT_EQ(p.zoneMinutes, -210);
  EXPECT_EQ(p.output, "well, seven.txt");  // quoted: the comma is the name's
  EXPECT_EQ(p.format, tidegen::OutputFormat::Csv);
  EXPECT_EQ(p.line, 2);
}

TEST(StationsTable, RowsThatDoNotFitTheHeaderAreRefused) {
  const TableDir t;
  struct Case {
    const char* row;
    const char* fault;
  };
  const Case CASES[] = {
      // An unquoted comma in a name splits it: one field too many, not the name "well".
      {"36.25,-116.75,690,1,0,UTC,well, seven.txt",
       "line 3: 8 fields; expected 7, one for each column"},
      {"36.25,-116.75,690,1,0,UTC,a.txt,csv", "line 3: 8 fields; expected 7, one for each column"},
      {"36.25,-116.75,690,1,0,UTC", "line 3: 6 fields; expected 7, one for each column"},
      {"36.25,-116.75,690,1,0,UTC,\"open.txt", "line 3: a quoted field is not closed"},
  };
  for (const Case& c : CASES) {
    std::vector<tidegen::StationPass> passes;
    const std::string path = t.write(
        std::string("lat,lon,height,type,azimuth,zone,output\n# a comment\n") + c.row + "\n");
    EXPECT_EQ(tidegen::readStationsTable(path, tidegen::OutputFormat::Legacy, passes), c.fault)
        << c.row;
  }
}

TEST(StationsTable, OutputsThatAreOneFileAreRefused) {
  const TableDir t;
  const fs::path d = t.dir;
  fs::create_directories(d / "sub");
  // The link's relative target resolves against the link's own directory, so it names a.txt there,
  // which is never created.
  fs::create_symlink("a.txt", d / "dangling.txt");
  std::ofstream(d / "exists.txt") << "x";
  fs::create_hard_link(d / "exists.txt", d / "hard.txt");
  struct Case {
    std::string first, second;
    bool same;
  };
  // With a.txt absent, its aliases can only be matched by resolving paths. The hard link is the
  // reverse: two unrelated paths that only the file's identity joins.
  const std::vector<Case> cases = {
      {(d / "a.txt").string(), (d / "dangling.txt").string(), true},
      {(d / "a.txt").string(), (d / "sub/../a.txt").string(), true},
      {(d / "a.txt").string(), (d / "./a.txt").string(), true},
      {(d / "exists.txt").string(), (d / "hard.txt").string(), true},
      {(d / "a.txt").string(), (d / "sub/a.txt").string(), false},
      {(d / "a.txt").string(), (d / "b.txt").string(), false},
  };
  for (const Case& c : cases) {
    std::vector<tidegen::StationPass> passes(2);
    passes[0].output = c.first;
    passes[0].line = 2;
    passes[1].output = c.second;
    passes[1].line = 3;
    const std::string fault = tidegen::checkDistinctOutputs(passes, (d / "table.csv").string());
    EXPECT_EQ(fault.empty(), !c.same) << c.first << " and " << c.second << ": " << fault;
  }
  // The table itself, by another name.
  std::vector<tidegen::StationPass> passes(1);
  passes[0].output = (d / "sub/../table.csv").string();
  passes[0].line = 2;
  // The table is created only here, after the pairs; a single pass is enough, since its output is
  // compared with the table's path.
  t.write("lat\n");
  EXPECT_NE(tidegen::checkDistinctOutputs(passes, (d / "table.csv").string()), "");
}

// The checks keep heights and angles where the computation holds; a request made in-process can
// still give values that are not finite. The files are written as they are and the run fails.
TEST(TideRunDeathTest, ValuesThatAreNotFiniteFailTheRun) {
  const TableDir t;
  const auto run = [&t] {
    rec::setProgramName("tidegen");
    tidegen::RunRequest request;
    request.time.stepCount = 5;
    tidegen::StationPass pass;
    // 1e30 is itself finite as a float, so the infinity arises in the computation.
    pass.height = 1e30F;
    pass.latitude = 45.0F;
    pass.output = (t.dir / "inf.txt").string();
    request.passes.push_back(pass);
    // std::exit does not destroy the enclosing test's locals, so the child leaves the directory
    // for the parent to read. Both must share one process id's path: a child that re-ran the test
    // from its start would write to another directory.
    std::exit(tidegen::runRequest(request));
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(tidegen::NOT_FINITE_STATUS),
              "^tidegen: 5 of the tide values are not finite numbers \\(the first: step 1 of .*"
              "inf.txt\\); the station's values lie outside what the computation can "
              "represent\n$");
  // Binary mode and getline, which drops only the newline, leave the carriage return to be
  // checked.
  std::ifstream in(t.dir / "inf.txt", std::ios::binary);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "  1.000000   -Infinity\r");
}

}  // namespace
