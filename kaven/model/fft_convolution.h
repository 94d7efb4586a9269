// FFT convolution of a rate series with response columns: the superposition sums of the stress
// convolution, in O(NT log NT) rather than O(NT^2). Used by the fit's forward model; the results
// and plot files of a deck run keep the exact sums of kaven/stress_convolution.
#pragma once

#include <complex>

namespace kaven {

class FftConvolution;

// The buffers of one convolution at a time: a worker thread holds one and may convolve any
// column with it. Aligned for FFTW; not copyable: it owns them.
class FftWorkspace {
 public:
  explicit FftWorkspace(const FftConvolution& plan);
  ~FftWorkspace();
  FftWorkspace(const FftWorkspace&) = delete;
  FftWorkspace& operator=(const FftWorkspace&) = delete;
  FftWorkspace(FftWorkspace&&) = delete;
  FftWorkspace& operator=(FftWorkspace&&) = delete;

 private:
  friend class FftConvolution;
  double* real_ = nullptr;
  std::complex<double>* spectrum_ = nullptr;
};

// Owns the FFTW plans for one length NT and the transform of one rate series; made once for a
// fit and shared by every evaluation and start. Plans are made with FFTW_ESTIMATE, which
// measures nothing, so that the same NT gives the same plan and the same bits in every run.
// FFTW's planner is not thread-safe: making and destroying plans takes a process-wide lock, so
// that plans may be made on any thread. Not copyable: it owns the plans.
class FftConvolution {
 public:
  explicit FftConvolution(int NT);
  ~FftConvolution();
  FftConvolution(const FftConvolution&) = delete;
  FftConvolution& operator=(const FftConvolution&) = delete;
  FftConvolution(FftConvolution&&) = delete;
  FftConvolution& operator=(FftConvolution&&) = delete;

  // The rate series RATE[2..NT] (indexed like the stress columns), transformed once.
  void setRates(const double* RATE);

  // S[k] = sum over j = 1..k-1 of RATE[k+1-j] * response[j], for k = 2..NT, and S[1] = 0: the
  // sums SA of the superposition. Calls with different workspaces may run at the same time.
  void convolve(FftWorkspace& work, const double* response, double* S) const;

  int transformLength() const { return n_; }
  int steps() const { return NT_; }

 private:
  int NT_;
  int n_;
  void* forward_ = nullptr;   // fftw_plan, real to half complex
  void* backward_ = nullptr;  // fftw_plan, half complex to real
  double* rateIn_ = nullptr;
  std::complex<double>* rateSpectrum_ = nullptr;
};

// The smallest length of the form 2^a 3^b 5^c that is at least n: FFTW is quickest on those.
int fftLength(int n);

}  // namespace kaven
