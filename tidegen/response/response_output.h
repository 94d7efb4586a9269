// The outputs of `tidegen response`: the report a person reads, the same numbers as JSON, and
// the record with its fitted parts as CSV. Called by the response command.
#pragma once

#include <string>
#include <vector>

#include "tidegen/response/response_analysis.h"
#include "tidegen/response/response_record.h"

namespace tidegen {

// What the report names besides the result: the record's file and the options.
struct ResponseSetting {
  std::string observed;
  ResponseOptions options;
  bool hasThickness = false;
};

std::string responseReport(const ResponseSetting& setting, const ObservedRecord& record,
                           const ResponseResult& result);
std::string responseJson(const ResponseSetting& setting, const ObservedRecord& record,
                         const ResponseResult& result);
std::string responseCsv(const ObservedRecord& record, const ResponseResult& result);
// The corrected hydrograph: the level without its fitted tidal part and its pressure's part about
// the part's mean over the fitted rows (the drift, the steps and the residual kept), NaN on rows
// outside the fits; and as CSV, time, level and corrected, in the CSV's units and decimals.
std::vector<double> correctedLevel(const ObservedRecord& record, const ResponseResult& result);
std::string correctedCsv(const ObservedRecord& record, const ResponseResult& result);

}  // namespace tidegen
