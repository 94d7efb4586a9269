// FFT convolution with FFTW: zero-padded real transforms, so that the circular convolution of
// the padded series is the linear one of the superposition.

#include "kaven/model/fft_convolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace kaven {
namespace {

// FFTW's planner is not thread-safe; only the execution of a plan on new arrays is.
std::mutex& plannerMutex() {
  static std::mutex m;
  return m;
}

template <typename T>
T* allocate(std::size_t count) {
  void* p = fftw_malloc(count * sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

int fftLength(int n) {
  int best = 1;
  while (best < n) best *= 2;
  for (long p5 = 1; p5 < 2L * n; p5 *= 5) {
    for (long p35 = p5; p35 < 2L * n; p35 *= 3) {
      long v = p35;
      while (v < n) v *= 2;
      best = static_cast<int>(std::min<long>(best, v));
    }
  }
  return best;
}

FftConvolution::FftConvolution(int NT) : NT_(NT) {
  // RATE[2..NT] and response[1..NT-1]: NT-1 values each, a linear convolution of 2 NT - 3.
  const int m = std::max(NT - 1, 1);
  n_ = fftLength(2 * m);
  const auto half = static_cast<std::size_t>(n_) / 2 + 1;
  const auto full = static_cast<std::size_t>(n_);
  rateIn_ = allocate<double>(full);
  try {
    rateSpectrum_ = allocate<std::complex<double>>(half);
  } catch (const std::bad_alloc&) {
    fftw_free(rateIn_);
    throw;
  }
  // The plans are made on the rate's own arrays; the convolutions execute them on a workspace's
  // arrays, which have the same length and alignment (fftw_malloc).
  const std::lock_guard<std::mutex> lock(plannerMutex());
  forward_ = fftw_plan_dft_r2c_1d(n_, rateIn_, reinterpret_cast<fftw_complex*>(rateSpectrum_),
                                  FFTW_ESTIMATE);
  backward_ = fftw_plan_dft_c2r_1d(n_, reinterpret_cast<fftw_complex*>(rateSpectrum_), rateIn_,
                                   FFTW_ESTIMATE);
}

FftConvolution::~FftConvolution() {
  {
    const std::lock_guard<std::mutex> lock(plannerMutex());
    if (forward_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(forward_));
    if (backward_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(backward_));
  }
  fftw_free(rateIn_);
  fftw_free(rateSpectrum_);
}

FftWorkspace::FftWorkspace(const FftConvolution& plan) {
  const auto n = static_cast<std::size_t>(plan.transformLength());
  real_ = allocate<double>(n);
  try {
    spectrum_ = allocate<std::complex<double>>(n / 2 + 1);
  } catch (const std::bad_alloc&) {
    fftw_free(real_);
    throw;
  }
}

FftWorkspace::~FftWorkspace() {
  fftw_free(real_);
  fftw_free(spectrum_);
}

void FftConvolution::setRates(const double* RATE) {
  std::fill(rateIn_, rateIn_ + n_, 0.0);
  for (int k = 2; k <= NT_; ++k) rateIn_[k - 2] = RATE[k];
  fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), rateIn_,
                       reinterpret_cast<fftw_complex*>(rateSpectrum_));
}

void FftConvolution::convolve(FftWorkspace& work, const double* response, double* S) const {
  double* in = work.real_;
  std::complex<double>* spectrum = work.spectrum_;
  std::fill(in, in + n_, 0.0);
  for (int j = 1; j <= NT_ - 1; ++j) in[j - 1] = response[j];
  fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), in,
                       reinterpret_cast<fftw_complex*>(spectrum));
  const int half = n_ / 2 + 1;
  // The product written out: std::complex's operator* also rescues infinities, at a call a term.
  for (int f = 0; f < half; ++f) {
    const double re =
        spectrum[f].real() * rateSpectrum_[f].real() - spectrum[f].imag() * rateSpectrum_[f].imag();
    const double im =
        spectrum[f].real() * rateSpectrum_[f].imag() + spectrum[f].imag() * rateSpectrum_[f].real();
    spectrum[f] = {re, im};
  }
  // FFTW's transforms are unnormalised: the round trip multiplies by n.
  fftw_execute_dft_c2r(static_cast<fftw_plan>(backward_), reinterpret_cast<fftw_complex*>(spectrum),
                       in);
  const double scale = 1.0 / static_cast<double>(n_);
  // Row k pairs RATE[m] with response[k+1-m]: padded indices (m-2) + (k-m) = k-2.
  if (NT_ >= 1) S[1] = 0.0;
  for (int k = 2; k <= NT_; ++k) S[k] = in[k - 2] * scale;
}

}  // namespace kaven
