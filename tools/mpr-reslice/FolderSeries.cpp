#include "FolderSeries.h"

#include "DicomReading.h"
#include "Messages.h"

#include <mpr/series/Text.h>

namespace mprtool {

using mpr::series::FormatText;

bool DecodeChosenSlices(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                        const std::vector<SliceHeader>& vecHeaders, const std::vector<std::size_t>& vecFileOf,
                        const std::vector<std::size_t>& vecChosen, double dMaxMemory,
                        std::vector<mpr::series::Slice>* pSlices, mpr::series::FolderReport* pReport,
                        std::string* pError) {
  double dDecodedBytes = 0.0;
  std::vector<std::string> vecChosenFiles;
  for (std::size_t i : vecChosen) {
    dDecodedBytes += static_cast<double>(mpr::series::DecodedBytes(vecHeaders[i]));
    vecChosenFiles.push_back(vecFiles[vecFileOf[i]]);
  }
  if (dDecodedBytes > dMaxMemory) {
    *pError = FormatText("the series would take %s decoded, more than the %s allowed (--max-memory)",
                         FormatBytes(dDecodedBytes).c_str(), FormatBytes(dMaxMemory).c_str());
    return false;
  }
  mpr::series::FolderReport decoding;
  if (!DecodeIsolated(strFolder, vecChosenFiles, pSlices, &decoding, pError)) {
    return false;
  }
  pReport->skipped += decoding.skipped;
  pReport->unreadable.insert(pReport->unreadable.end(), decoding.unreadable.begin(),
                             decoding.unreadable.end());
  return true;
}

}  // namespace mprtool
