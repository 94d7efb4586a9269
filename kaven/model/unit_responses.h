// Unit responses: the Stehfest weights, and the dimensionless head and seepage responses to a
// unit step of stream stage, inverted from their closed forms in the Laplace domain. The weights
// depend on the number of terms alone and are made once per run; the responses at every lag.
#pragma once

#include "kaven/model/model.h"

namespace kaven {

// Fills V(1..NS); leaves the table untouched for NS < 1. NS must not exceed MAX_STEHFEST_TERMS
// (the deck refuses larger counts; a larger NS here also leaves the table untouched).
void stehfestWeights(int NS, StehfestWeights& weights);

// Head and seepage responses at dimensionless time tD for the model's IAQ, IXL and NS and the
// dimensionless parameters. A pure function of its arguments. NS < 1 gives 0.0 for both; an NS
// above MAX_STEHFEST_TERMS, which the deck never lets through, gives NaN for both.
void unitResponses(double tD, const InputModel& model, const DimensionlessParameters& params,
                   const StehfestWeights& weights, double& head, double& seepage);

// A lag's first terms (i <= MAX_STEHFEST_TERMS / 2): their p and transform values, kept for
// the lag of twice the time. There term 2i has twice the numerator and, where the time doubles
// exactly, twice the denominator of term i's p here: the same p, and so the same values.
struct KeptTerms {
  int count = 0;  // the terms 1..count held
  double p[MAX_STEHFEST_TERMS / 2 + 1];
  double head[MAX_STEHFEST_TERMS / 2 + 1];
  double seepage[MAX_STEHFEST_TERMS / 2 + 1];
};

// unitResponses, with the terms of the same p taken from `half` (the terms kept at half the time;
// null: none), the others formed; this lag's first terms are kept in `kept` (not `half`). The
// same bits as unitResponses: a term is taken only where its p has the same bits.
void unitResponsesKept(double tD, const InputModel& model, const DimensionlessParameters& params,
                       const StehfestWeights& weights, const KeptTerms* half, KeptTerms& kept,
                       double& head, double& seepage);

// The head response alone, the same bits as unitResponses' head (the seepage's operations are
// left out, not reordered). For the fit, which models heads only.
double unitHeadResponse(double tD, const InputModel& model, const DimensionlessParameters& params,
                        const StehfestWeights& weights);

// The head responses at the wells XD[0..wells-1] (any count; params' own XD is not read), each
// with the bits of unitHeadResponse for a deck with that XD.
void unitHeadResponses(double tD, const InputModel& model, const DimensionlessParameters& params,
                       const StehfestWeights& weights, const double* XD, int wells, double* heads);

}  // namespace kaven
