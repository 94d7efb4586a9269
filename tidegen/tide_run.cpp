// The options mode's run: blocks of steps, each block's ephemeris computed once in pieces by the
// workers, then the passes shared out among them. Every value is the one the dialog would hold
// for the same step: the time argument and the time column advance by the same additions from
// block to block, and each step's Greenwich angle takes its own index.
#include "tidegen/tide_run.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <span>
#include <thread>
#include <vector>

#include "format/io_error.h"
#include "tidegen/elastic_earth.h"
#include "tidegen/ephemeris.h"
#include "tidegen/tide_dialog.h"
#include "tidegen/tide_output.h"
#include "tidegen/tide_synthesis.h"
#include "tidegen/tide_tables.h"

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
  std::size_t zone = 0;  // its time column among the run's zones (legacy)
};

// The legacy time column of one zone: every pass in that zone has the same one, bit for bit (the
// same first value, the same additions), so each block's F10.6 fields are rendered once for all.
struct ZoneColumn {
  std::int32_t zoneMinutes = 0;
  double t = 0.0;             // the column's value at the next block's first step
  std::vector<double> times;  // the current block's values
  std::vector<char> fields;   // and their F10.6 fields, TIME_FIELD_WIDTH characters each
};

// One worker's storage for a piece of a pass.
struct WorkerTables {
  std::vector<TideSynthesis> synthesis;
  std::vector<float> tideValues;
};

struct Run {
  Run(const RunRequest& r, std::span<TideOutput> o) : request(r), outputs(o) {}

  const RunRequest& request;
  std::span<TideOutput> outputs;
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
  double T = 0.0;  // the time argument before the current block's first step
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
  computeEphemerisSteps(
      run.startHour, run.request.time.startDay, run.yearOffset, run.intervalHours, first, T,
      std::span(run.ephemeris).subspan(run.pieceAt[piece], run.pieceCount[piece]));
}

// One pass's lines for the current block.
void passBlock(Run& run, const std::size_t& p, WorkerTables& tables) {
  const StationPass& station = run.request.passes[p];
  PassState& state = run.passes[p];
  TideOutput& out = run.outputs[p];
  if (out.error != 0) return;
  const double latitude = station.latitude;
  const double longitude = station.longitude;
  const double height = station.height;
  const double azimuth = station.azimuth;
  for (std::size_t at = 0; at < run.blockCount; at += PIECE_STEPS) {
    const std::size_t n = std::min(PIECE_STEPS, run.blockCount - at);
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
    (void)closeTideOutput(out);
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
  const std::size_t passCount = run.passes.size();
  const std::size_t pieceCount = run.pieceAt.size();
  while (!run.done) {
    for (std::size_t k = run.nextPiece.fetch_add(1); k < pieceCount;
         k = run.nextPiece.fetch_add(1)) {
      ephemerisPiece(run, k);
    }
    barrier.arrive_and_wait();
    for (std::size_t p = run.nextPass.fetch_add(1); p < passCount; p = run.nextPass.fetch_add(1)) {
      passBlock(run, p, tables);
    }
    barrier.arrive_and_wait();
  }
}

}  // namespace

void zonedFirstTimeColumn(const std::int32_t& startHours, const std::int32_t& startMinute,
                          const std::int32_t& startDay, const std::int32_t& zoneMinutes,
                          double& firstTime) {
  std::int32_t minute = startMinute + zoneMinutes % 60;
  std::int32_t hours = startHours + zoneMinutes / 60;
  std::int32_t day = startDay;
  if (minute < 0) {
    minute = minute + 60;
    hours = hours - 1;
  } else if (minute >= 60) {
    minute = minute - 60;
    hours = hours + 1;
  }
  if (hours < 0) {
    hours = hours + 24;
    day = day - 1;
  } else if (hours >= 24) {
    hours = hours - 24;
    day = day + 1;
  }
  // Added in the dialog's order: minutes as a fraction of the day, the day, then the hours.
  firstTime = (minute / 1440.0 + day) + hours / 24.0;
}

int runRequest(const RunRequest& request) {
  // Writing into a pipe whose reader has gone (--output - into head, say) is a failed write with
  // its report 38, not a death by SIGPIPE without a word.
  (void)std::signal(SIGPIPE, SIG_IGN);
  const TimeBase& time = request.time;
  const std::size_t passCount = request.passes.size();
  std::vector<TideOutput> outputs(passCount);
  std::vector<std::string> names;
  names.reserve(passCount);
  for (const StationPass& station : request.passes) names.push_back(station.output);
  std::size_t failed = 0;
  const int openStatus = openTideOutputs(outputs, names, failed);
  if (openStatus != 0) {
    rec::printIoError(openStatus, TIDE_OUTPUT_UNIT, names[failed]);
    return openStatus;
  }

  // Everything is held for the whole run and sized before the first step is computed.
  const auto workerCount = static_cast<std::size_t>(std::max<std::int32_t>(1, request.jobs));
  Run run(request, outputs);
  run.passes.resize(passCount);
  run.workers.resize(workerCount);
  for (WorkerTables& tables : run.workers) {
    tables.synthesis.resize(PIECE_STEPS);
    tables.tideValues.resize(PIECE_STEPS);
  }
  const auto blockSize =
      static_cast<std::size_t>(std::min<std::int64_t>(time.stepCount, BLOCK_STEPS));
  run.ephemeris.resize(blockSize);
  const std::size_t pieces = (blockSize + EPHEMERIS_PIECE_STEPS - 1) / EPHEMERIS_PIECE_STEPS;
  run.pieceAt.resize(pieces);
  run.pieceCount.resize(pieces);
  run.pieceT.resize(pieces);

  // The time base as the dialog derives it from its answers.
  run.yearOffset = time.year - 1900;
  run.startHour = time.startHours + time.startMinute / 60.0;
  run.intervalHours = time.stepInterval;
  run.dayStep = static_cast<double>(time.stepInterval) / 24.0;
  timeArgument(run.startHour, time.startDay, run.yearOffset, run.intervalHours, run.T, run.dT);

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
    zonedFirstTimeColumn(time.startHours, time.startMinute, time.startDay, station.zoneMinutes,
                         state.t);
    if (station.format == OutputFormat::Legacy) {
      std::size_t z = 0;
      while (z < run.zones.size() && run.zones[z].zoneMinutes != station.zoneMinutes) ++z;
      if (z == run.zones.size()) {
        ZoneColumn& zone = run.zones.emplace_back();
        zone.zoneMinutes = station.zoneMinutes;
        zone.t = state.t;
        zone.times.resize(blockSize);
        zone.fields.resize(blockSize * TIME_FIELD_WIDTH);
      }
      state.zone = z;
    }
    state.clock.startSeconds = startSeconds;
    state.clock.stepSeconds = static_cast<long double>(time.stepInterval) * 3600.0L;
    state.clock.zoneMinutes = station.zoneMinutes;
    if (station.format == OutputFormat::Csv) writeCsvHeader(outputs[p], station.tideType);
  }

  if (time.stepCount >= 1) {
    prepareBlock(run);
    bool passesNext = true;
    std::barrier<PhaseEnd> barrier(static_cast<std::ptrdiff_t>(workerCount),
                                   PhaseEnd{&run, &passesNext});
    std::vector<std::jthread> threads;
    threads.reserve(workerCount - 1);
    for (std::size_t w = 1; w < workerCount; ++w) {
      threads.emplace_back([&run, &barrier, w] { worker(run, barrier, w); });
    }
    worker(run, barrier, 0);
    threads.clear();  // joins
  }

  // Every output is closed (most by their workers already); the first that failed, in the order
  // of the passes, is reported.
  int status = 0;
  for (std::size_t p = 0; p < passCount; ++p) {
    if (!closeTideOutput(outputs[p]) && status == 0) {
      const bool console = names[p] == "-";
      rec::printIoError(rec::ERR_WRITE, console ? rec::CONSOLE_OUTPUT_UNIT : TIDE_OUTPUT_UNIT,
                        console ? rec::CONSOLE_OUTPUT_NAME : std::string_view(names[p]));
      status = rec::ERR_WRITE;
    }
  }
  return status;
}

}  // namespace tidegen
