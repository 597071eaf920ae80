/*
 * Turns the chosen header indices into a list of files to decode and keeps from the result the
 * frames that were chosen. The size test runs on the headers before DecodeIsolated is called, and
 * *pSlices and *pReport change only after decoding has succeeded.
 */
#include "FolderSeries.h"

#include <set>
#include <utility>

#include "DicomReading.h"
#include "Messages.h"

#include <mpr/series/Text.h>

namespace mprtool {

using mpr::series::FormatText;

bool DecodeChosenSlices(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                        const std::vector<SliceHeader>& vecHeaders, const std::vector<std::size_t>& vecFileOf,
                        const std::vector<std::size_t>& vecChosen, double dMaxMemory,
                        const tagReading& reading, std::vector<mpr::series::Slice>* pSlices,
                        mpr::series::FolderReport* pReport, std::string* pError) {
  double dDecodedBytes = 0.0;
  // Each file once, however many of its frames are chosen; (file, frame)
  // pairs say which of a multi-frame file's frames to keep.
  std::vector<std::string> vecChosenFiles;
  std::vector<bool> vecMultiFrame;
  // Maps an index in vecFiles to its place in vecChosenFiles; vecFiles.size() means not listed
  // yet. Chosen slices from files 4, 4 and 7 give vecFileAt[4] = 0 and vecFileAt[7] = 1.
  std::vector<std::size_t> vecFileAt(vecFiles.size(), vecFiles.size());
  std::set<std::pair<std::size_t, int>> setFrames;
  for (std::size_t i : vecChosen) {
    dDecodedBytes += static_cast<double>(mpr::series::DecodedBytes(vecHeaders[i]));
    const std::size_t nFile = vecFileOf[i];
    if (vecFileAt[nFile] == vecFiles.size()) {
      vecFileAt[nFile] = vecChosenFiles.size();
      vecChosenFiles.push_back(vecFiles[nFile]);
      vecMultiFrame.push_back(vecHeaders[i].frame > 0);
    }
    // Keyed by the place in vecChosenFiles, not in vecFiles, because DecodeIsolated is handed that
    // shorter list and vecDecodedFile counts in it.
    setFrames.insert({vecFileAt[nFile], vecHeaders[i].frame});
  }
  if (dDecodedBytes > dMaxMemory) {
    *pError = FormatText("the series would take %s decoded, more than the %s allowed (--max-memory)",
                         FormatBytes(dDecodedBytes).c_str(), FormatBytes(dMaxMemory).c_str());
    return false;
  }
  mpr::series::FolderReport decoding;
  std::vector<mpr::series::Slice> vecDecoded;
  std::vector<std::size_t> vecDecodedFile;
  if (!DecodeIsolated(strFolder, vecChosenFiles, vecMultiFrame, reading, &vecDecoded, &vecDecodedFile,
                      &decoding, pError)) {
    return false;
  }
  // A single-frame file's slice (frame 0) is always kept; of a multi-frame
  // file only the frames chosen (its scouts, say, are not).
  pSlices->clear();
  for (std::size_t k = 0; k < vecDecoded.size(); ++k) {
    const int nFrame = vecDecoded[k].header.frame;
    if (nFrame == 0 || setFrames.count({vecDecodedFile[k], nFrame}) != 0) {
      pSlices->push_back(std::move(vecDecoded[k]));
    }
  }
  // Added to what is there, so that counts and names from an earlier reading of the headers stay
  // in the report.
  pReport->skipped += decoding.skipped;
  pReport->unreadable.insert(pReport->unreadable.end(), decoding.unreadable.begin(),
                             decoding.unreadable.end());
  return true;
}

}  // namespace mprtool
