// The options mode's run: blocks of steps, each block's ephemeris computed once in pieces by the
// workers, then the passes shared out among them. Every value is the one the dialog would hold
// for the same step: the time argument and the time column advance by the same additions from
// block to block, and each step's Greenwich angle takes its own index.
#include "tidegen/options/tide_run.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "format/io_error.h"
#include "format/open_reason.h"
#include "format/record_writer.h"
#include "series/time_zones.h"
#include "tidegen/options/tide_output.h"
#include "tidegen/options/type_lists.h"
#include "tidegen/tide/elastic_earth.h"
#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"
#include "tidegen/tide/tide_tables.h"
#include "tidegen/tide/tide_values.h"

namespace tidegen {

namespace {

// A pass synthesizes and writes its part of a block in pieces of this many steps, so that the
// synthesis records it reads back stay in the core's cache.
constexpr std::size_t PIECE_STEPS = 1024;

// The ephemeris of a block is computed in pieces of this many steps, taken up by whichever worker
// is free, so that a worker the machine holds back delays no more than one piece.
constexpr std::size_t EPHEMERIS_PIECE_STEPS = 256;

// What a pass carries from block to block.
struct PassState {
  std::int32_t synthesisType = 1;  // dry dilatation (8) is synthesized as the potential (5)
  bool dilatation = false;
  double t = 0.0;  // the time column's next value (CSV)
  CsvClock clock;
  std::size_t zone = 0;             // its time column among the run's zones (legacy)
  std::int64_t nonFinite = 0;       // tide values that are not finite numbers
  std::int64_t firstNonFinite = 0;  // the step of the first
};

// The legacy time column of one zone: every pass in that zone has the same one, bit for bit (the
// same first value, the same additions), so each block's F10.6 fields are rendered once for all.
struct ZoneColumn {
  std::int32_t zoneMinutes = 0;
  const date::time_zone* namedZone = nullptr;  // an IANA zone: its jumps are added
  CsvClock clock;                              // the instants of the steps, for the jumps
  double t0 = 0.0;                             // the column's first value
  double t = 0.0;                              // the column's value at the next block's first step
  std::vector<double> times;                   // the current block's values
  std::vector<char> fields;  // and their F10.6 fields, TIME_FIELD_WIDTH characters each
};

// One worker's storage for a piece of a pass.
struct WorkerTables {
  std::vector<TideSynthesis> synthesis;
  std::vector<float> tideValues;
  std::vector<float> rowValues;  // a table of several types: the piece's values step by step
};

struct Run {
  Run(const RunRequest& r, std::span<rec::OutputUnit> o) : request(r), outputs(o) {}

  const RunRequest& request;
  std::span<rec::OutputUnit> outputs;  // the current group's, from pass groupFirst on
  std::size_t groupFirst = 0;
  std::size_t groupCount = 0;
  std::vector<PassState> passes;
  std::vector<WorkerTables> workers;
  std::vector<EphemerisTerms> ephemeris;  // the current block
  std::vector<ZoneColumn> zones;
  double startHour = 0.0;
  std::int32_t yearOffset = 0;
  double intervalHours = 0.0;
  double dT = 0.0;
  double dayStep = 0.0;

  // The current block and the pieces of its ephemeris.
  std::int64_t blockFirst = 1;
  std::size_t blockCount = 0;
  double T = 0.0;   // the time argument before the current block's first step
  double T0 = 0.0;  // and before the run's first step
  std::vector<std::size_t> pieceAt;
  std::vector<std::size_t> pieceCount;
  std::vector<double> pieceT;
  bool done = false;
  std::atomic<std::size_t> nextPiece{0};
  std::atomic<std::size_t> nextPass{0};
};

// Sets out the block that starts at run.blockFirst: its length, and where each piece of its
// ephemeris starts, with the time argument advanced to it by the additions that step by step
// would make.
void prepareBlock(Run& run) {
  const std::int64_t left = run.request.time.stepCount - run.blockFirst + 1;
  run.blockCount = static_cast<std::size_t>(std::min<std::int64_t>(left, BLOCK_STEPS));
  double T = run.T;
  std::size_t at = 0;
  for (std::size_t piece = 0; piece < run.pieceAt.size(); ++piece) {
    const std::size_t n = std::min(EPHEMERIS_PIECE_STEPS, run.blockCount - at);
    run.pieceAt[piece] = at;
    run.pieceCount[piece] = n;
    run.pieceT[piece] = T;
    advanceTimeArgument(run.dT, static_cast<std::int64_t>(n), T);
    at += n;
  }
  run.T = T;
  // The time columns go on by their repeated addition.
  for (ZoneColumn& zone : run.zones) {
    for (std::size_t i = 0; i < run.blockCount; ++i) {
      zone.times[i] = zone.t;
      zone.t = zone.t + run.dayStep;
    }
    if (zone.clock.exactStepSeconds != 0) {
      for (std::size_t i = 0; i < run.blockCount; ++i) {
        const std::int64_t step = run.blockFirst + static_cast<std::int64_t>(i);
        zone.times[i] = exactDayColumn(zone.clock.firstDay, zone.clock.exactStepSeconds, step);
      }
    }
    if (zone.namedZone != nullptr) {
      for (std::size_t i = 0; i < run.blockCount; ++i) {
        const std::int64_t step = run.blockFirst + static_cast<std::int64_t>(i);
        zone.times[i] +=
            civilTimeJumpDays(zone.namedZone, zone.zoneMinutes, stepUtcSeconds(zone.clock, step));
      }
    }
  }
  run.nextPiece.store(0);
  run.nextPass.store(0);
}

// One piece of the block's ephemeris, and of each zone's time fields.
void ephemerisPiece(Run& run, const std::size_t& piece) {
  if (run.pieceCount[piece] == 0) return;
  for (ZoneColumn& zone : run.zones) {
    const std::size_t at = run.pieceAt[piece];
    const std::size_t n = run.pieceCount[piece];
    renderTimeFields(std::span<const double>(zone.times).subspan(at, n),
                     std::span(zone.fields).subspan(at * TIME_FIELD_WIDTH, n * TIME_FIELD_WIDTH));
  }
  double T = run.pieceT[piece];
  const std::int64_t first = run.blockFirst + static_cast<std::int64_t>(run.pieceAt[piece]);
  if (run.request.time.stepSeconds != 0) {
    computeExactEphemerisSteps(
        run.startHour, run.request.time.startDay, run.yearOffset, run.request.time.stepSeconds,
        first, std::span(run.ephemeris).subspan(run.pieceAt[piece], run.pieceCount[piece]));
    return;
  }
  computeEphemerisSteps(
      run.startHour, run.request.time.startDay, run.yearOffset, run.intervalHours, first, T,
      std::span(run.ephemeris).subspan(run.pieceAt[piece], run.pieceCount[piece]));
}

// One piece of a pass of several types: each column synthesized as its single-type pass would
// be, then the values laid out step by step for the table's lines.
void columnsPiece(Run& run, const StationPass& station, PassState& state, const std::size_t& at,
                  const std::size_t& n, WorkerTables& tables) {
  const std::size_t columnCount = station.columns.size();
  const std::span<TideSynthesis> synthesis = std::span(tables.synthesis).first(n);
  const std::span<float> values = std::span(tables.tideValues).first(n);
  const auto ephemeris = std::span<const EphemerisTerms>(run.ephemeris).subspan(at, n);
  for (std::size_t c = 0; c < columnCount; ++c) {
    const TypeColumn& column = station.columns[c];
    const double azimuth = column.azimuth;
    double geocentricDistance = 0.0;
    bool dilatation = false;
    if (run.request.earth == EarthModel::Elastic) {
      synthesizeElasticTideSteps(station.latitude, station.longitude, station.height,
                                 column.tideType, azimuth, run.request.love, ephemeris, synthesis,
                                 geocentricDistance);
    } else {
      dilatation = column.tideType == 8;
      synthesizeTideSteps(station.latitude, station.longitude, station.height,
                          dilatation ? 5 : column.tideType, azimuth, ephemeris, synthesis,
                          geocentricDistance);
    }
    tideValuesOf(synthesis, dilatation, geocentricDistance, values);
    for (std::size_t i = 0; i < n; ++i) {
      tables.rowValues[i * columnCount + c] = values[i];
      if (std::isfinite(values[i])) continue;
      if (state.nonFinite++ == 0) {
        state.firstNonFinite = run.blockFirst + static_cast<std::int64_t>(at + i);
      }
    }
  }
}

// One pass's lines for the current block.
void passBlock(Run& run, const std::size_t& p, WorkerTables& tables) {
  const StationPass& station = run.request.passes[p];
  PassState& state = run.passes[p];
  rec::OutputUnit& out = run.outputs[p - run.groupFirst];
  if (out.failed) return;
  const double latitude = station.latitude;
  const double longitude = station.longitude;
  const double height = station.height;
  const double azimuth = station.azimuth;
  for (std::size_t at = 0; at < run.blockCount; at += PIECE_STEPS) {
    const std::size_t n = std::min(PIECE_STEPS, run.blockCount - at);
    if (!station.columns.empty()) {
      columnsPiece(run, station, state, at, n, tables);
      const std::size_t columnCount = station.columns.size();
      writeCsvColumnLines(out, state.clock, run.blockFirst + static_cast<std::int64_t>(at),
                          std::span<const float>(tables.rowValues).first(n * columnCount),
                          columnCount, state.t, run.dayStep);
      continue;
    }
    const std::span<TideSynthesis> synthesis = std::span(tables.synthesis).first(n);
    const std::span<float> values = std::span(tables.tideValues).first(n);
    double geocentricDistance = 0.0;
    const auto ephemeris = std::span<const EphemerisTerms>(run.ephemeris).subspan(at, n);
    if (run.request.earth == EarthModel::Elastic) {
      synthesizeElasticTideSteps(latitude, longitude, height, station.tideType, azimuth,
                                 run.request.love, ephemeris, synthesis, geocentricDistance);
    } else {
      synthesizeTideSteps(latitude, longitude, height, state.synthesisType, azimuth, ephemeris,
                          synthesis, geocentricDistance);
    }
    tideValuesOf(synthesis, state.dilatation, geocentricDistance, values);
    for (std::size_t i = 0; i < n; ++i) {
      if (std::isfinite(values[i])) continue;
      if (state.nonFinite++ == 0) {
        state.firstNonFinite = run.blockFirst + static_cast<std::int64_t>(at + i);
      }
    }
    if (station.format == OutputFormat::Legacy) {
      const std::vector<char>& fields = run.zones[state.zone].fields;
      writeLegacyLines(out, std::span(fields).subspan(at * TIME_FIELD_WIDTH, n * TIME_FIELD_WIDTH),
                       values);
    } else {
      const std::int64_t first = run.blockFirst + static_cast<std::int64_t>(at);
      writeCsvLines(out, state.clock, first, values, state.t, run.dayStep);
    }
  }
  // The pass's last block: the file is closed here, so that the closes (which may wait for the
  // disk) run on the workers too.
  if (run.blockFirst + static_cast<std::int64_t>(run.blockCount) > run.request.time.stepCount) {
    rec::closeOutput(out);
  }
}

// Called once by the last worker to arrive at a barrier: alternately the start of the passes'
// phase and the end of a block.
struct PhaseEnd {
  Run* run;
  bool* passesNext;
  void operator()() noexcept {
    if (*passesNext) {
      run->nextPass.store(0);
    } else {
      run->blockFirst += static_cast<std::int64_t>(run->blockCount);
      if (run->blockFirst > run->request.time.stepCount) {
        run->done = true;
      } else {
        prepareBlock(*run);
      }
    }
    *passesNext = !*passesNext;
  }
};

void worker(Run& run, std::barrier<PhaseEnd>& barrier, const std::size_t w) {
  WorkerTables& tables = run.workers[w];
  const std::size_t passEnd = run.groupFirst + run.groupCount;
  const std::size_t pieceCount = run.pieceAt.size();
  while (!run.done) {
    for (std::size_t k = run.nextPiece.fetch_add(1); k < pieceCount;
         k = run.nextPiece.fetch_add(1)) {
      ephemerisPiece(run, k);
    }
    barrier.arrive_and_wait();
    for (std::size_t p = run.groupFirst + run.nextPass.fetch_add(1); p < passEnd;
         p = run.groupFirst + run.nextPass.fetch_add(1)) {
      passBlock(run, p, tables);
    }
    barrier.arrive_and_wait();
  }
}

// Outputs open at once. Each holds a block of 64 KiB while it is open: a run of any number of
// rows goes in groups of at most this many (the ephemeris computed once per group, and shared by
// its passes), so that memory and open files stay bounded.
constexpr std::size_t MAX_GROUP_OUTPUTS = 512;
// Descriptors left for the rest of the process: the standard streams, the C library's own.
constexpr rlim_t DESCRIPTORS_KEPT = 16;

// The outputs of a group: as many as MAX_GROUP_OUTPUTS and the open-file limit allow (raised to
// the hard limit where that takes more), at least one.
std::size_t groupSize(const std::size_t& passCount) {
  const std::size_t wanted = std::min(passCount, MAX_GROUP_OUTPUTS);
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return wanted;
  if (files.rlim_cur < wanted + DESCRIPTORS_KEPT && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, wanted + DESCRIPTORS_KEPT);
    (void)::setrlimit(RLIMIT_NOFILE, &files);
    (void)::getrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur <= DESCRIPTORS_KEPT) return 1;
  return std::max<std::size_t>(1, std::min<std::size_t>(wanted, files.rlim_cur - DESCRIPTORS_KEPT));
}

// Every file of the run but `except` (the one a report names already): not written.
void nameFilesNotWritten(const RunRequest& request, const std::size_t& except) {
  for (std::size_t p = 0; p < request.passes.size(); ++p) {
    const std::string& name = request.passes[p].output;
    if (p == except || name == "-") continue;
    rec::printProgramLine("not written, left as it was: " + name);
  }
}

// A failed run: the temporaries go, the old files stay, the report's file and the others named.
int failRun(const RunRequest& request, const int& number, const std::size_t& failed,
            const int& openError = 0, const int& writeError = 0) {
  const std::string& name = request.passes[failed].output;
  const bool console = name == "-";
  rec::printIoError(number, console ? rec::CONSOLE_OUTPUT_UNIT : TIDE_OUTPUT_UNIT,
                    console ? rec::CONSOLE_OUTPUT_NAME : std::string_view(name));
  // An open that failed: the system's reason in words, after the report.
  if (!console) rec::printOpenReason(name, openError, true);
  rec::printWriteReason(console ? rec::CONSOLE_OUTPUT_NAME : std::string_view(name), writeError);
  rec::discardOutputs();
  nameFilesNotWritten(request, failed);
  return number;
}

// The steps of one group of passes, from the first block to the last, on the workers. A worker
// that cannot be started leaves its share to those that were, down to this thread alone.
void runGroup(Run& run, const std::size_t& workerCount) {
  run.blockFirst = 1;
  run.done = false;
  run.T = run.T0;
  for (ZoneColumn& zone : run.zones) zone.t = zone.t0;
  prepareBlock(run);
  bool passesNext = true;
  std::barrier<PhaseEnd> barrier(static_cast<std::ptrdiff_t>(workerCount),
                                 PhaseEnd{&run, &passesNext});
  std::vector<std::jthread> threads;
  threads.reserve(workerCount - 1);
  std::size_t started = 1;
  for (std::size_t w = 1; w < workerCount; ++w) {
    try {
      threads.emplace_back([&run, &barrier, w] { worker(run, barrier, w); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had (a process limit)
    }
    ++started;
  }
  for (std::size_t w = started; w < workerCount; ++w) barrier.arrive_and_drop();
  worker(run, barrier, 0);
  threads.clear();  // joins
}

// Every table of the run sized before the first step is computed: the workers' pieces, the
// block's ephemeris and its pieces.
void sizeRun(Run& run, const std::size_t& blockSize) {
  std::size_t mostColumns = 0;
  for (const StationPass& station : run.request.passes) {
    mostColumns = std::max(mostColumns, station.columns.size());
  }
  for (WorkerTables& tables : run.workers) {
    tables.synthesis.resize(PIECE_STEPS);
    tables.tideValues.resize(PIECE_STEPS);
    tables.rowValues.resize(PIECE_STEPS * mostColumns);
  }
  run.ephemeris.resize(blockSize);
  const std::size_t pieces = (blockSize + EPHEMERIS_PIECE_STEPS - 1) / EPHEMERIS_PIECE_STEPS;
  run.pieceAt.resize(pieces);
  run.pieceCount.resize(pieces);
  run.pieceT.resize(pieces);
}

// The time base as the dialog derives it from its answers.
void setTimeBase(Run& run) {
  const TimeBase& time = run.request.time;
  run.yearOffset = time.year - 1900;
  run.startHour = time.startHours + time.startMinute / 60.0;
  run.intervalHours = time.stepInterval;
  run.dayStep = static_cast<double>(time.stepInterval) / 24.0;
  timeArgument(run.startHour, time.startDay, run.yearOffset, run.intervalHours, run.T0, run.dT);
}

// Each pass's synthesis type and first time values, and the legacy time column of each zone.
void startPasses(Run& run, const std::size_t& blockSize) {
  const RunRequest& request = run.request;
  const TimeBase& time = request.time;
  const std::size_t passCount = request.passes.size();
  using namespace std::chrono;
  const sys_days newYear = sys_days{year{time.year} / January / 1};
  const std::int64_t startSeconds =
      static_cast<std::int64_t>((newYear + days{time.startDay - 1}).time_since_epoch().count()) *
          86400 +
      time.startHours * 3600LL + time.startMinute * 60LL;
  for (std::size_t p = 0; p < passCount; ++p) {
    const StationPass& station = request.passes[p];
    PassState& state = run.passes[p];
    // The elastic earth's dilatation is synthesized as the areal strain itself.
    state.dilatation = station.tideType == 8 && request.earth == EarthModel::Rigid;
    state.synthesisType = state.dilatation ? 5 : station.tideType;
    // An IANA zone's column starts at its offset at the start.
    const std::int32_t zoneMinutes = station.namedZone == nullptr
                                         ? station.zoneMinutes
                                         : zoneOffsetMinutes(*station.namedZone, startSeconds);
    firstTimeColumn(time.startHours, time.startMinute, time.startDay, zoneMinutes, state.t);
    state.clock.startSeconds = startSeconds;
    state.clock.stepSeconds = time.stepSeconds != 0
                                  ? static_cast<long double>(time.stepSeconds)
                                  : static_cast<long double>(time.stepInterval) * 3600.0L;
    state.clock.zoneMinutes = zoneMinutes;
    state.clock.namedZone = station.namedZone;
    state.clock.exactStepSeconds = time.stepSeconds;
    state.clock.firstDay = state.t;
    if (station.format == OutputFormat::Legacy) {
      std::size_t z = 0;
      while (z < run.zones.size() && (run.zones[z].zoneMinutes != zoneMinutes ||
                                      run.zones[z].namedZone != station.namedZone)) {
        ++z;
      }
      if (z == run.zones.size()) {
        ZoneColumn& zone = run.zones.emplace_back();
        zone.zoneMinutes = zoneMinutes;
        zone.namedZone = station.namedZone;
        zone.clock = state.clock;
        zone.t0 = state.t;
        zone.times.resize(blockSize);
        zone.fields.resize(blockSize * TIME_FIELD_WIDTH);
      }
      state.zone = z;
    }
  }
}

// The groups of passes one after another, each group's outputs opened, headed, written by the
// workers and closed. 0, or the status of the first failure.
int runGroups(Run& run, std::span<rec::OutputUnit> outputs, const std::vector<std::string>& names,
              const std::size_t& group, const std::size_t& workerCount) {
  const RunRequest& request = run.request;
  const TimeBase& time = request.time;
  const std::size_t passCount = request.passes.size();
  for (std::size_t first = 0; first < passCount; first += group) {
    const std::size_t count = std::min(group, passCount - first);
    const std::span<rec::OutputUnit> units = std::span(outputs).first(count);
    std::size_t failed = 0;
    int error = 0;
    const int openStatus = openTideOutputs(
        units, std::span<const std::string>(names).subspan(first, count), failed, error);
    if (openStatus != 0) {
      if (error == EMFILE) rec::printTooManyOpenFiles(passCount);
      return failRun(request, openStatus, first + failed, error);
    }
    run.outputs = units;
    run.groupFirst = first;
    run.groupCount = count;
    for (std::size_t i = 0; i < count; ++i) {
      const StationPass& station = request.passes[first + i];
      if (station.format == OutputFormat::Csv) {
        units[i].crlf = false;
        if (!station.columns.empty()) {
          std::vector<std::string> columnNames;
          for (const TypeColumn& column : station.columns)
            columnNames.push_back(columnName(column));
          writeCsvColumnsHeader(units[i], columnNames);
        } else {
          writeCsvHeader(units[i], station.tideType);
        }
      }
    }
    if (time.stepCount >= 1) runGroup(run, workerCount);
    // Every output of the group is closed (most by their workers already); the first that
    // failed, in the order of the passes, ends the run.
    for (std::size_t i = 0; i < count; ++i) rec::closeOutput(units[i]);
    for (std::size_t i = 0; i < count; ++i) {
      if (units[i].failed) {
        return failRun(request, rec::ERR_WRITE, first + i, 0, units[i].writeError);
      }
    }
  }
  return 0;
}

// Values the checks let through can still lie beyond what the computation represents: the
// files show them as they are, but the run has failed.
int nonFiniteStatus(const Run& run, const std::vector<std::string>& names) {
  const std::size_t passCount = run.passes.size();
  std::int64_t nonFinite = 0;
  std::size_t firstPass = 0;
  for (std::size_t p = passCount; p-- > 0;) {
    nonFinite += run.passes[p].nonFinite;
    if (run.passes[p].nonFinite > 0) firstPass = p;
  }
  if (nonFinite > 0) {
    rec::printProgramLine(
        std::to_string(nonFinite) + " of the tide values are not finite numbers (the first: step " +
        std::to_string(run.passes[firstPass].firstNonFinite) + " of " + names[firstPass] +
        "); the station's values lie outside what the computation can represent");
    return NOT_FINITE_STATUS;
  }
  return 0;
}

}  // namespace

int runRequest(const RunRequest& request) {
  // Nothing of a run takes the place of an old file until every output is written.
  rec::setCommitMode(rec::CommitMode::AllAtEnd);
  // A file that does not open is told of in words too, after its report.
  rec::setOpenReasons(true);
  const TimeBase& time = request.time;
  const std::size_t passCount = request.passes.size();
  const std::size_t group = groupSize(passCount);
  std::vector<rec::OutputUnit> outputs(group);
  std::vector<std::string> names(passCount);
  for (std::size_t p = 0; p < passCount; ++p) names[p] = request.passes[p].output;

  // Everything is held for the whole run and sized before the first step is computed.
  const auto workerCount = static_cast<std::size_t>(std::max<std::int32_t>(1, request.jobs));
  Run run(request, outputs);
  run.passes.resize(passCount);
  run.workers.resize(workerCount);
  const auto blockSize =
      static_cast<std::size_t>(std::min<std::int64_t>(time.stepCount, BLOCK_STEPS));
  sizeRun(run, blockSize);
  setTimeBase(run);
  startPasses(run, blockSize);

  const int status = runGroups(run, outputs, names, group, workerCount);
  if (status != 0) return status;
  if (!rec::commitOutputs()) return rec::ERR_WRITE;
  return nonFiniteStatus(run, names);
}

}  // namespace tidegen
