#include "FolderSeries.h"

#include <set>
#include <utility>

#include "DicomReading.h"
#include "Messages.h"

#include <mpr/series/Assembly.h>
#include <mpr/series/Selection.h>
#include <mpr/series/Text.h>

namespace mprtool {
namespace {

using mpr::series::FormatNumber;
using mpr::series::FormatText;
using mpr::series::SeriesGroup;
using mpr::series::SeriesLayout;
using mpr::series::SliceHeader;

std::vector<SliceHeader> Headers(const std::vector<SliceHeader>& vecAll,
                                 const std::vector<std::size_t>& vecOf) {
  std::vector<SliceHeader> vecHeaders;
  vecHeaders.reserve(vecOf.size());
  for (std::size_t i : vecOf) {
    vecHeaders.push_back(vecAll[i]);
  }
  return vecHeaders;
}

// The members of a group that belong to its stack, with the names of those
// left out.
std::vector<std::size_t> StackMembers(const std::vector<SliceHeader>& vecAll, const SeriesGroup& group,
                                      std::vector<std::string>* pLeftOut) {
  const std::vector<std::size_t> vecStrays = mpr::series::FindStrays(Headers(vecAll, group.members));
  std::vector<std::size_t> vecKept;
  std::size_t nNext = 0;
  for (std::size_t k = 0; k < group.members.size(); ++k) {
    if (nNext < vecStrays.size() && vecStrays[nNext] == k) {
      ++nNext;
      pLeftOut->push_back(vecAll[group.members[k]].source);
    } else {
      vecKept.push_back(group.members[k]);
    }
  }
  return vecKept;
}

std::string Joined(const std::vector<std::string>& vecNames) {
  std::string strText;
  for (const std::string& strName : vecNames) {
    strText += (strText.empty() ? "" : ", ") + strName;
  }
  return strText;
}

}  // namespace

std::vector<std::string> ListSeries(const std::vector<SliceHeader>& vecAll) {
  const std::vector<SeriesGroup> vecGroups = mpr::series::GroupSeries(vecAll);
  std::vector<std::string> vecLines;
  for (std::size_t i = 0; i < vecGroups.size(); ++i) {
    const SeriesGroup& group = vecGroups[i];
    const SliceHeader& first = vecAll[group.members.front()];
    std::vector<std::string> vecLeftOut;
    const std::vector<std::size_t> vecKept = StackMembers(vecAll, group, &vecLeftOut);
    SeriesLayout layout;
    std::string strReason;
    const std::string strSpacing =
        mpr::series::AssembleSeries(Headers(vecAll, vecKept), &layout, &strReason,
                                    mpr::series::SpacingRule::kUneven)
            ? FormatText("pixels %s x %s mm, slices %s mm apart%s",
                         FormatNumber(layout.column_spacing).c_str(),
                         FormatNumber(layout.row_spacing).c_str(), FormatNumber(layout.slice_spacing).c_str(),
                         layout.evenly_spaced ? "" : " on average (unevenly spaced)")
            : "no stack: " + strReason;
    vecLines.push_back(
        FormatText("%zu  %s  %s  \"%s\"  %zu images%s  %dx%d  %s", i + 1,
                   group.uid.empty() ? "(no UID)" : group.uid.c_str(),
                   group.modality.empty() ? "-" : group.modality.c_str(), group.description.c_str(),
                   group.members.size(),
                   vecLeftOut.empty() ? "" : FormatText(" (%zu off the stack)", vecLeftOut.size()).c_str(),
                   first.columns, first.rows, strSpacing.c_str()));
  }
  return vecLines;
}

bool ChooseSeries(const std::vector<SliceHeader>& vecAll, const std::string& strSelector,
                  std::vector<std::size_t>* pChosen, std::string* pNote, std::vector<std::string>* pWarnings,
                  std::string* pError) {
  const std::vector<SeriesGroup> vecGroups = mpr::series::GroupSeries(vecAll);
  std::size_t nPicked = 0;
  if (!mpr::series::SelectSeries(vecGroups, strSelector, &nPicked, pError)) {
    return false;
  }
  const SeriesGroup& group = vecGroups[nPicked];
  pNote->clear();
  if (vecGroups.size() > 1) {
    *pNote =
        FormatText("series %zu of %zu (%s, %zu images)%s", nPicked + 1, vecGroups.size(), group.uid.c_str(),
                   group.members.size(),
                   strSelector.empty() ? FormatText(", the largest; %zu other%s (--list, --series)",
                                                    vecGroups.size() - 1, vecGroups.size() > 2 ? "s" : "")
                                             .c_str()
                                       : "");
  }
  std::vector<std::string> vecLeftOut;
  *pChosen = StackMembers(vecAll, group, &vecLeftOut);
  if (!vecLeftOut.empty()) {
    pWarnings->push_back(FormatText("left out %zu slice%s off the stack's line (a scout or localizer?): %s",
                                    vecLeftOut.size(), vecLeftOut.size() == 1 ? "" : "s",
                                    Joined(vecLeftOut).c_str()));
  }
  return true;
}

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
  pReport->skipped += decoding.skipped;
  pReport->unreadable.insert(pReport->unreadable.end(), decoding.unreadable.begin(),
                             decoding.unreadable.end());
  return true;
}

}  // namespace mprtool
