// Discrete convolution of the unit step responses over the stage and recharge history.

#include "kaven/model/stress_convolution.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <latch>
#include <system_error>
#include <thread>

#include "kaven/model/unit_responses.h"

namespace kaven {
namespace {

// Rows summed side by side. Row k and row k+1 read consecutive rates at the same lag
// (HRATE(k+1-j), HRATE(k+2-j)), so a block of rows is a set of independent chains of additions
// that fill the vector units, while each row still adds its terms from the shortest lag up.
constexpr int BLOCK_ROWS = 16;

// Odd lags (each with its doublings) whose responses one worker takes at a time.
constexpr int LAG_CHUNK = 32;

// Work below which another thread does not pay: a millisecond of Laplace-domain terms, and
// multiply-adds of the superposition (two per row and lag, well under a nanosecond each in a
// block). A thread's start takes some tens of microseconds, but on a busy machine the run then
// waits for the thread to be scheduled, to take its share and to end: a short run is left to
// the calling thread.
constexpr double TERM_NANOSECONDS_PER_WORKER = 1.0e6;
constexpr double MULTIPLY_ADDS_PER_WORKER = 4.0e6;

// A run forms about three quarters of its terms: the rest come from the lag of half the time.
constexpr double TERMS_FORMED = 0.75;

// Rows first..first+BLOCK_ROWS-1, held in vectors of LANES consecutive rows. The lags
// 1..first-1 are common to all of them and are summed side by side; row first+r then has r
// lags of its own, added after them in increasing order. Every lane is multiplied and added on
// its own in IEEE double arithmetic, never fused (-ffp-contract=off) and never summed across,
// so the vector width changes no bit of a sum.
template <int LANES>
struct VectorOf;
template <>
struct VectorOf<2> {
  using type = double __attribute__((vector_size(2 * sizeof(double))));
};
template <>
struct VectorOf<4> {
  using type = double __attribute__((vector_size(4 * sizeof(double))));
};

template <int LANES>
[[gnu::always_inline]] inline void superposeBlockIn(const double* HRATE, const double* QRATE,
                                                    const double* hR, const double* qR, int first,
                                                    double* SA, double* SB) {
  using Lanes = typename VectorOf<LANES>::type;
  constexpr int VECTORS = BLOCK_ROWS / LANES;
  Lanes va[VECTORS] = {};
  Lanes vb[VECTORS] = {};
  for (int j = 1; j <= first - 1; ++j) {
    const Lanes h = Lanes{} + hR[j];
    const Lanes q = Lanes{} + qR[j];
    const double* hRate = HRATE + (first + 1 - j);
    const double* qRate = QRATE + (first + 1 - j);
#pragma GCC unroll 16
    for (int v = 0; v < VECTORS; ++v) {
      Lanes x;
      Lanes y;
      std::memcpy(&x, hRate + v * LANES, sizeof x);
      std::memcpy(&y, qRate + v * LANES, sizeof y);
      va[v] = va[v] + x * h;
      vb[v] = vb[v] + y * q;
    }
  }
  double sa[BLOCK_ROWS];
  double sb[BLOCK_ROWS];
  std::memcpy(sa, va, sizeof sa);
  std::memcpy(sb, vb, sizeof sb);
  for (int r = 1; r < BLOCK_ROWS; ++r) {
    const int k = first + r;
    for (int j = first; j <= k - 1; ++j) {
      sa[r] = sa[r] + HRATE[k + 1 - j] * hR[j];
      sb[r] = sb[r] + QRATE[k + 1 - j] * qR[j];
    }
  }
  for (int r = 0; r < BLOCK_ROWS; ++r) {
    SA[first + r] = sa[r];
    SB[first + r] = sb[r];
  }
}

// Two doubles a vector: every x86-64 (SSE2) and ARM64 processor has them.
void superposeBlockNarrow(const double* HRATE, const double* QRATE, const double* hR,
                          const double* qR, int first, double* SA, double* SB) {
  superposeBlockIn<2>(HRATE, QRATE, hR, qR, first, SA, SB);
}

#if defined(__x86_64__)
// Four doubles a vector where the processor has AVX2: twice the rows an instruction.
[[gnu::target("avx2")]] void superposeBlockWide(const double* HRATE, const double* QRATE,
                                                const double* hR, const double* qR, int first,
                                                double* SA, double* SB) {
  superposeBlockIn<4>(HRATE, QRATE, hR, qR, first, SA, SB);
}
// Asked once, at the program's start; the processor's features are set up first.
const bool HAS_AVX2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
#endif

void superposeBlock(const double* HRATE, const double* QRATE, const double* hR, const double* qR,
                    int first, double* SA, double* SB, bool wide = true) {
#if defined(__x86_64__)
  if (wide && HAS_AVX2) {
    superposeBlockWide(HRATE, QRATE, hR, qR, first, SA, SB);
    return;
  }
#endif
  superposeBlockNarrow(HRATE, QRATE, hR, qR, first, SA, SB);
}

// One row on its own, for the rows past the last whole block.
void superposeRow(const double* HRATE, const double* QRATE, const double* hR, const double* qR,
                  int k, double* SA, double* SB) {
  double sa = 0.0;
  double sb = 0.0;
  for (int j = 1; j <= k - 1; ++j) {
    sa = sa + HRATE[k + 1 - j] * hR[j];
    sb = sb + QRATE[k + 1 - j] * qR[j];
  }
  SA[k] = sa;
  SB[k] = sb;
}

// What the workers of one convolution share. Lag chunks and row blocks are handed out by two
// counters; the rows wait at the latch until every lag's responses exist.
struct SharedRun {
  const InputModel& model;
  const DimensionlessParameters& params;
  const StehfestWeights& weights;
  ConvolutionWork& work;
  ResultColumns& columns;
  int NT;
  int blocks;  // whole blocks of rows 2..NT; block b starts at row 2 + b * BLOCK_ROWS
  std::atomic<int> nextLagChunk{0};
  std::atomic<int> nextBlock{0};
  std::latch responsesReady;
  const std::atomic<bool>* stop;  // null: the run goes to its end

  bool stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
};

// Rows first..last once their sums are in: H, SEEP and SEEPT, which depend on the row alone.
// The sums are kept in H and SEEP until then.
void finishRows(SharedRun& run, int first, int last) {
  const double DELT = run.model.DELT;
  const double transmissivityPerHalfWidth = run.model.AK / run.params.XZEROD;
  ResultColumns& c = run.columns;
  for (int k = first; k <= last; ++k) {
    c.H[k] = c.H[k] * DELT + run.model.HINIT;
    c.SEEP[k] = (c.SEEP[k] * transmissivityPerHalfWidth) * DELT;
    // Both streambanks, over the length of the stream.
    c.SEEPT[k] = (2.0 * c.SEEP[k]) * run.model.XSTREAM;
  }
}

// The responses of the lags j, 2j, 4j, ... up to `lags` for an odd j. Each lag takes from the
// one of half its time the terms with the same p (half its terms, where the time doubles
// exactly), so a run forms about three quarters of its terms.
void doublingLags(SharedRun& run, int j, int lags) {
  ConvolutionWork& w = run.work;
  KeptTerms kept[2];
  const KeptTerms* half = nullptr;
  for (int n = 0; j <= lags; ++n) {
    KeptTerms& mine = kept[n % 2];
    unitResponsesKept(lagTime(run.model, j), run.model, run.params, run.weights, half, mine,
                      w.hR[j], w.qR[j]);
    half = &mine;
    if (j > lags / 2) break;
    j *= 2;
  }
}

void convolutionWorker(SharedRun& run) {
  ConvolutionWork& w = run.work;
  const int lags = run.NT - 1;
  for (;;) {
    // Chunks of odd lags, each with its doublings.
    const int j0 = 1 + 2 * run.nextLagChunk.fetch_add(LAG_CHUNK, std::memory_order_relaxed);
    if (j0 > lags || run.stopped()) break;
    const int j1 = std::min(lags, j0 + 2 * (LAG_CHUNK - 1));
    for (int j = j0; j <= j1; j += 2) doublingLags(run, j, lags);
  }
  run.responsesReady.arrive_and_wait();

  // The costliest first: the rows past the last whole block (the last rows, each summed on its
  // own), then the blocks from the last down, so that the run ends on short ones.
  for (;;) {
    const int n = run.nextBlock.fetch_add(1, std::memory_order_relaxed);
    if (n > run.blocks || run.stopped()) break;
    if (n == 0) {
      const int first = 2 + run.blocks * BLOCK_ROWS;
      for (int k = first; k <= run.NT; ++k) {
        superposeRow(w.HRATE, w.QRATE, w.hR, w.qR, k, run.columns.H, run.columns.SEEP);
      }
      finishRows(run, first, run.NT);
    } else {
      const int first = 2 + (run.blocks - n) * BLOCK_ROWS;
      superposeBlock(w.HRATE, w.QRATE, w.hR, w.qR, first, run.columns.H, run.columns.SEEP);
      finishRows(run, first, first + BLOCK_ROWS - 1);
    }
  }
}

}  // namespace

double termNanoseconds(int IAQ, int IXL) {
  // A confined aquifer of infinite width takes a square root and an exponential; the
  // aquitard's leakage adds a square root and a hyperbolic tangent, the far boundary two
  // exponentials and a tangent.
  const bool leaky = IAQ >= 1;
  const bool finite = IXL == 1;
  if (leaky && finite) return 60.0;
  if (leaky || finite) return 26.0;
  return 9.0;
}

double lagTime(const InputModel& model, int j) {
  // The lag enters as DELT * j, not as a running sum of DELT, so every lag's time is formed
  // from the two inputs alone.
  return (model.AK * (model.DELT * static_cast<double>(j))) /
         (model.AS * (model.XZERO * model.XZERO));
}

int convolutionWorkers(const InputModel& model, int jobs) {
  const int NT = model.NT;
  if (NT < 2) return 1;
  const double lags = static_cast<double>(NT - 1);
  const double terms = lags * static_cast<double>(std::max(model.NS, 1)) * TERMS_FORMED;
  const double multiplyAdds = lags * static_cast<double>(NT);  // two per row and lag
  const double paid = terms * termNanoseconds(model.IAQ, model.IXL) / TERM_NANOSECONDS_PER_WORKER +
                      multiplyAdds / MULTIPLY_ADDS_PER_WORKER;
  const int limit = std::clamp(jobs, 1, MAX_CONVOLUTION_WORKERS);
  return paid < 1.0 ? 1 : static_cast<int>(std::min(static_cast<double>(limit), paid));
}

void superposeRows(const ConvolutionWork& work, int first, int last, double* SA, double* SB,
                   bool wide) {
  int k = first;
  for (; k + BLOCK_ROWS - 1 <= last; k += BLOCK_ROWS) {
    superposeBlock(work.HRATE, work.QRATE, work.hR, work.qR, k, SA, SB, wide);
  }
  for (; k <= last; ++k) superposeRow(work.HRATE, work.QRATE, work.hR, work.qR, k, SA, SB);
}

void convolveStresses(const InputModel& model, const DimensionlessParameters& params,
                      const StehfestWeights& weights, ConvolutionWork& work, ResultColumns& columns,
                      int workers, const std::atomic<bool>* stop) {
  const int NT = model.NT < MAX_STRESS_STEPS ? model.NT : MAX_STRESS_STEPS;
  const double DELT = model.DELT;

  // Initial values, and the series that drive the head and the seepage. Recharge raises the
  // head like a stage rise but pushes water out through the streambank, so it enters the
  // seepage series with the opposite sign.
  for (int k = 1; k <= NT; ++k) {
    columns.H[k] = model.HINIT;
    columns.SEEP[k] = 0.0;
    columns.SEEPT[k] = 0.0;
    columns.BANK[k] = 0.0;
    columns.BANKV[k] = 0.0;
    if (model.ISTRESS == 1) {
      work.HSTRESS[k] = model.RECH[k];
      work.QSTRESS[k] = -model.RECH[k];
    } else if (model.ISTRESS == 2) {
      work.HSTRESS[k] = model.STAGE[k] + model.RECH[k];
      work.QSTRESS[k] = model.STAGE[k] - model.RECH[k];
    } else {
      work.HSTRESS[k] = model.STAGE[k];
      work.QSTRESS[k] = model.STAGE[k];
    }
  }
  if (NT < 2) return;

  // Change per unit time between consecutive steps.
  for (int k = 2; k <= NT; ++k) {
    work.HRATE[k] = (work.HSTRESS[k] - work.HSTRESS[k - 1]) / DELT;
    work.QRATE[k] = (work.QSTRESS[k] - work.QSTRESS[k - 1]) / DELT;
  }

  // The unit responses depend on the lag alone: one inversion per lag serves every row. Then
  // the superposition: the change between steps m-1 and m acts as a step that has been in
  // force for k+1-m steps at row k, summed from the shortest lag up (the printed digits depend
  // on that order). Rows are independent of each other until the bank storage below.
  const int threads = std::clamp(workers, 1, MAX_CONVOLUTION_WORKERS);
  SharedRun run{model,
                params,
                weights,
                work,
                columns,
                NT,
                (NT - 1) / BLOCK_ROWS,
                {0},
                {0},
                std::latch(threads),
                stop};
  std::thread helpers[MAX_CONVOLUTION_WORKERS];
  int started = 1;
  for (; started < threads; ++started) {
    try {
      helpers[started] = std::thread(convolutionWorker, std::ref(run));
    } catch (const std::system_error&) {
      // No more threads to be had (a process limit): the workers started share the work, the
      // latch no longer waits for the others.
      run.responsesReady.count_down(threads - started);
      break;
    }
  }
  convolutionWorker(run);
  for (int w = 1; w < started; ++w) helpers[w].join();
  if (run.stopped()) return;

  // The bank storage accumulates the seepage row after row.
  for (int k = 2; k <= NT; ++k) {
    columns.BANK[k] = columns.BANK[k - 1] - columns.SEEP[k] * DELT;
    columns.BANKV[k] = model.XSTREAM * (2.0 * columns.BANK[k]);
  }
}

}  // namespace kaven
