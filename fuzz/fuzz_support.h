// Helpers of the in-process fuzz targets: input bytes as a C stream, and the checks that stop
// the fuzzer on a finding. Included by the fuzz targets under fuzz/ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "format/record_reader.h"

namespace fuzz {

// The bytes as a stream read like a file or the console. An empty input is an empty file.
inline std::FILE* streamOf(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return std::fopen("/dev/null", "rb");
  // fmemopen does not write into a buffer opened for reading.
  return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

// A finding: the message on standard error, then abort, which libFuzzer records as a crash.
[[noreturn]] inline void finding(const char* what, int value) {
  std::fprintf(stderr, "fuzz finding: %s (%d)\n", what, value);
  std::fflush(stderr);
  std::abort();
}

inline void require(bool ok, const char* what, int value = 0) {
  if (!ok) finding(what, value);
}

}  // namespace fuzz
