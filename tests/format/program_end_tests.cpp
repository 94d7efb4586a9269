// Units whose scope is left on a full device: no destructor ends the program or throws, and the
// failure is still reported when the program ends. Built twice: against the library as the
// programs use it, and with REC_END_THROWS, where the end of the program is a thrown ProgramEnd
// (as in the in-process fuzz targets) and a destructor that ended it would end in terminate.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "format/io_error.h"
#include "format/record_writer.h"

namespace {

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

#ifdef REC_END_THROWS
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
#endif

}  // namespace
