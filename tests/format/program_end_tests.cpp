// Units whose scope is left on a full device, in a build where the end of the program is a
// thrown ProgramEnd (REC_END_THROWS, as in the in-process fuzz targets): no destructor ends the
// program or throws, and the failure is still reported when the program ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "format/io_error.h"
#include "format/record_writer.h"

namespace {

#ifndef REC_END_THROWS
#error "these tests are built with REC_END_THROWS"
#endif

TEST(ProgramEndDeathTest, AUnitLeavingItsScopeOnAFullDeviceLetsTheProgramGoOn) {
  auto leaveTheScope = [] {
    {
      rec::OutputUnit out;
      rec::openForWriting(out, 16, "/dev/full");
      rec::writeRecords<"('one record')">(out);
    }
    std::fputs("after the scope\n", stderr);
    std::exit(0);
  };
  EXPECT_EXIT(leaveTheScope(), ::testing::ExitedWithCode(38),
              R"(after the scope.*severe \(38\): error during write, unit 16, file /dev/full)");
}

// A report thrown past an open unit on a full device reaches the caller with its own status:
// the unit closed during the unwinding does not throw a second time (std::terminate, 134).
TEST(ProgramEndDeathTest, AReportThrownPastAnOpenUnitReachesTheCaller) {
  auto failWithAUnitOpen = [] {
    int status = -1;
    try {
      rec::OutputUnit out;
      rec::openForWriting(out, 16, "/dev/full");
      rec::writeRecords<"('one record')">(out);
      rec::failIo(rec::ERR_END_OF_FILE, 15, "deck.dat");
    } catch (const rec::ProgramEnd& end) {
      status = end.status;
    }
    std::fprintf(stderr, "caught %d\n", status);
    std::exit(0);
  };
  EXPECT_EXIT(failWithAUnitOpen(), ::testing::ExitedWithCode(38),
              R"(severe \(24\): end-of-file during read, unit 15, file deck\.dat.*caught 24.*)"
              R"(severe \(38\): error during write, unit 16, file /dev/full)");
}

}  // namespace
