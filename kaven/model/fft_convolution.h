// FFT convolution of a rate series with response columns: the superposition sums of the stress
// convolution, in O(NT log NT) rather than O(NT^2). Used by the fit's forward model; the results
// and plot files of a deck run keep the exact sums of kaven/stress_convolution.
#pragma once

#include <complex>
#include <vector>

namespace kaven {

// Owns FFTW plans and aligned buffers for one length NT and a number of columns that may be
// transformed at once from different threads (one buffer each). Plans are made with
// FFTW_ESTIMATE, which measures nothing, so that the same NT gives the same plan and the same
// bits in every run. Not copyable: it owns the plans.
class FftConvolution {
 public:
  FftConvolution(int NT, int columns);
  ~FftConvolution();
  FftConvolution(const FftConvolution&) = delete;
  FftConvolution& operator=(const FftConvolution&) = delete;
  FftConvolution(FftConvolution&&) = delete;
  FftConvolution& operator=(FftConvolution&&) = delete;

  // The rate series RATE[2..NT] (indexed like the stress columns), transformed once.
  void setRates(const double* RATE);

  // S[k] = sum over j = 1..k-1 of RATE[k+1-j] * response[j], for k = 2..NT, and S[1] = 0: the
  // sums SA of the superposition. Uses the buffers of `column` (0 <= column < columns); calls
  // with different columns may run at the same time.
  void convolve(int column, const double* response, double* S);

  int transformLength() const { return n_; }

 private:
  int NT_;
  int n_;
  void* forward_ = nullptr;   // fftw_plan, real to half complex
  void* backward_ = nullptr;  // fftw_plan, half complex to real
  double* rateIn_ = nullptr;
  std::complex<double>* rateSpectrum_ = nullptr;
  std::vector<double*> real_;
  std::vector<std::complex<double>*> spectrum_;
};

// The smallest length of the form 2^a 3^b 5^c that is at least n: FFTW is quickest on those.
int fftLength(int n);

}  // namespace kaven
