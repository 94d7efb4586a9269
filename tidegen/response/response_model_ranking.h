// The well models fitted side by side to a finished analysis's wave responses, and for the
// unconfined model its barometric responses at the waves. Called by the response analysis.
#pragma once

#include "tidegen/response/response_analysis.h"

namespace tidegen {

// Fills result.models and result.modelsSummary from result.waves and the level fit's lags.
void rankWellModels(const ResponseOptions& options, ResponseResult& result);

}  // namespace tidegen
