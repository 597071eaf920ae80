// Which of a folder's slices the tool reslices: the series picked (by
// --series, else the largest), its scouts and localizers left out.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/Choice.h>
#include <mpr/series/DicomFile.h>
#include <mpr/series/Series.h>
#include <mpr/series/Slice.h>

#include "DicomReading.h"

namespace mprtool {

// The tool's series choice is the series library's (mpr/series/Choice.h),
// with --list and --series as the way to pick.
using mpr::series::ListSeries;

inline bool ChooseSeries(const std::vector<mpr::series::SliceHeader>& vecHeaders,
                         const std::string& strSelector, std::vector<std::size_t>* pChosen,
                         std::string* pNote, std::vector<std::string>* pWarnings, std::string* pError) {
  return mpr::series::ChooseSeries(vecHeaders, strSelector, mpr::series::ChoiceWords(), pChosen, pNote,
                                   pWarnings, pError);
}

// The slices of the chosen headers (indices into vecHeaders, whose files are
// vecFiles[vecFileOf[i]]), decoded in a process of their own, once their
// decoded size, judged from the headers alone, is within dMaxMemory bytes:
// headers that only claim a huge image take no memory. A multi-frame file
// is decoded once, and of its frames those chosen are kept. What decoding
// skips is added to *pReport. False with a reason naming both figures, or
// the damaged image's.
bool DecodeChosenSlices(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                        const std::vector<mpr::series::SliceHeader>& vecHeaders,
                        const std::vector<std::size_t>& vecFileOf, const std::vector<std::size_t>& vecChosen,
                        double dMaxMemory, const tagReading& reading,
                        std::vector<mpr::series::Slice>* pSlices, mpr::series::FolderReport* pReport,
                        std::string* pError);

}  // namespace mprtool
