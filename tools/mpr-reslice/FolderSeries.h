// Which of a folder's slices the tool reslices: the series picked (by
// --series, else the largest), its scouts and localizers left out.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/Series.h>
#include <mpr/series/Slice.h>

namespace mprtool {

// Lines for --list: one per series, numbered from 1 in the order of their
// first files (the numbers --series takes): UID, modality, description,
// number of images, slice size, pixel spacing and slice spacing (or why the
// series is no stack).
std::vector<std::string> ListSeries(const std::vector<mpr::series::Slice>& vecSlices);

// The series strSelector names (empty: the one with the most images) out of
// vecSlices, its slices off the stack left out, assembled into *pSeries.
// *pNote says which series was taken when there were several; pWarnings gets
// a line naming the slices left out. False with a reason for a selector
// that names no series, or a series that is no stack.
bool TakeSeries(std::vector<mpr::series::Slice> vecSlices, const std::string& strSelector,
                const std::string& strInput, mpr::series::Series* pSeries, std::string* pNote,
                std::vector<std::string>* pWarnings, std::string* pError);

}  // namespace mprtool
