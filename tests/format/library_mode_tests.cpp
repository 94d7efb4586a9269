// The record library built as a library (REC_LIBRARY, as the Python package builds it): a report
// is thrown with its text and nothing reaches standard error; the lines beside a report join its
// text, the others are warnings kept for the thread that wrote them; a file left open by a
// failed call is closed without a word.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"

namespace {

TEST(LibraryMode, AFailedOpenIsThrownWithTheReportsTextAndNothingIsPrinted) {
  ::testing::internal::CaptureStderr();
  rec::InputUnit in;
  try {
    rec::openForReading(in, 15, "/no/such/deck.txt");
    FAIL() << "the open returned";
  } catch (const rec::ProgramEnd& end) {
    EXPECT_EQ(end.status, rec::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(end.text, "severe (29): file not found, unit 15, file /no/such/deck.txt");
    EXPECT_EQ(end.fileName, "/no/such/deck.txt");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(LibraryMode, TheLinesAfterAReportAreItsTextTheOthersWarnings) {
  ::testing::internal::CaptureStderr();
  rec::reportLine("kaven: warning: NS = 13 is odd; the inversion uses 12 terms");
  rec::printIoError(rec::ERR_END_OF_FILE, rec::BUFFER_UNIT, rec::LIST_READ_NAME);
  rec::reportLine("kaven: line 7 of the input file must hold the values of AKT  AST  ABT  ASYT");
  try {
    rec::endProgram(rec::ERR_END_OF_FILE);
  } catch (const rec::ProgramEnd& end) {
    EXPECT_EQ(end.status, 24);
    EXPECT_EQ(end.text,
              "severe (24): end-of-file during read, unit -5, file Internal List-Directed Read; "
              "kaven: line 7 of the input file must hold the values of AKT  AST  ABT  ASYT");
  }
  EXPECT_EQ(
      rec::takeWarnings(),
      std::vector<std::string>{"kaven: warning: NS = 13 is odd; the inversion uses 12 terms"});
  EXPECT_TRUE(rec::takeWarnings().empty());
  // A report after the end starts afresh.
  try {
    rec::endProgram(1);
  } catch (const rec::ProgramEnd& end) {
    EXPECT_EQ(end.text, "");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(LibraryMode, EveryThreadKeepsItsOwnWarningsAndFiles) {
  std::vector<std::vector<std::string>> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &seen] {
      const std::string name = "/dev/null";
      for (int k = 0; k < 200; ++k) {
        rec::OutputUnit out;
        rec::openForWriting(out, 16, name);
        rec::writeRecords<"(I5)">(out, k);
        rec::closeOutput(out);
      }
      rec::reportLine("thread " + std::to_string(t));
      seen[static_cast<std::size_t>(t)] = rec::takeWarnings();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(seen[static_cast<std::size_t>(t)],
              std::vector<std::string>{"thread " + std::to_string(t)});
  }
}

TEST(LibraryMode, AFailedWriteIsThrownAndTheUnitClosedQuietly) {
  ::testing::internal::CaptureStderr();
  try {
    rec::OutputUnit out;
    rec::openForWriting(out, 16, "/dev/full");
    rec::writeRecords<"('one record')">(out);
    rec::closeOutput(out);
    FAIL() << "the close returned";
  } catch (const rec::ProgramEnd& end) {
    EXPECT_EQ(end.status, rec::ERR_WRITE);
    EXPECT_EQ(end.text, "severe (38): error during write, unit 16, file /dev/full");
  }
  // A unit left open by a failure goes out of use without a report.
  try {
    rec::OutputUnit out;
    rec::openForWriting(out, 17, "/dev/full");
    rec::writeRecords<"('one record')">(out);
    rec::failIo(rec::ERR_END_OF_FILE, 15, "deck.dat");
  } catch (const rec::ProgramEnd& end) {
    EXPECT_EQ(end.status, rec::ERR_END_OF_FILE);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
