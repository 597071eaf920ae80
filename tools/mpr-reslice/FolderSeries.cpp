#include "FolderSeries.h"

#include <mpr/series/Assembly.h>
#include <mpr/series/Selection.h>
#include <mpr/series/Text.h>

namespace mprtool {
namespace {

using mpr::series::FormatNumber;
using mpr::series::FormatText;
using mpr::series::SeriesGroup;
using mpr::series::SeriesLayout;
using mpr::series::Slice;
using mpr::series::SliceHeader;

std::vector<SliceHeader> Headers(const std::vector<Slice>& vecSlices, const std::vector<std::size_t>& vecOf) {
  std::vector<SliceHeader> vecHeaders;
  vecHeaders.reserve(vecOf.size());
  for (std::size_t i : vecOf) {
    vecHeaders.push_back(vecSlices[i].header);
  }
  return vecHeaders;
}

// The members of a group that belong to its stack, with the names of those
// left out.
std::vector<std::size_t> StackMembers(const std::vector<Slice>& vecSlices, const SeriesGroup& group,
                                      std::vector<std::string>* pLeftOut) {
  const std::vector<std::size_t> vecStrays = mpr::series::FindStrays(Headers(vecSlices, group.members));
  std::vector<std::size_t> vecKept;
  std::size_t nNext = 0;
  for (std::size_t k = 0; k < group.members.size(); ++k) {
    if (nNext < vecStrays.size() && vecStrays[nNext] == k) {
      ++nNext;
      pLeftOut->push_back(vecSlices[group.members[k]].header.source);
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

std::vector<std::string> ListSeries(const std::vector<Slice>& vecSlices) {
  std::vector<SliceHeader> vecAll;
  for (const Slice& slice : vecSlices) {
    vecAll.push_back(slice.header);
  }
  const std::vector<SeriesGroup> vecGroups = mpr::series::GroupSeries(vecAll);
  std::vector<std::string> vecLines;
  for (std::size_t i = 0; i < vecGroups.size(); ++i) {
    const SeriesGroup& group = vecGroups[i];
    const SliceHeader& first = vecAll[group.members.front()];
    std::vector<std::string> vecLeftOut;
    const std::vector<std::size_t> vecKept = StackMembers(vecSlices, group, &vecLeftOut);
    SeriesLayout layout;
    std::string strReason;
    const std::string strSpacing =
        mpr::series::AssembleSeries(Headers(vecSlices, vecKept), &layout, &strReason)
            ? FormatText("pixels %s x %s mm, slices %s mm apart", FormatNumber(layout.column_spacing).c_str(),
                         FormatNumber(layout.row_spacing).c_str(), FormatNumber(layout.slice_spacing).c_str())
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

bool TakeSeries(std::vector<Slice> vecSlices, const std::string& strSelector, const std::string& strInput,
                mpr::series::Series* pSeries, std::string* pNote, std::vector<std::string>* pWarnings,
                std::string* pError) {
  std::vector<SliceHeader> vecAll;
  for (const Slice& slice : vecSlices) {
    vecAll.push_back(slice.header);
  }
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
  const std::vector<std::size_t> vecKept = StackMembers(vecSlices, group, &vecLeftOut);
  if (!vecLeftOut.empty()) {
    pWarnings->push_back(FormatText("left out %zu slice%s off the stack's line (a scout or localizer?): %s",
                                    vecLeftOut.size(), vecLeftOut.size() == 1 ? "" : "s",
                                    Joined(vecLeftOut).c_str()));
  }
  std::vector<Slice> vecStack;
  vecStack.reserve(vecKept.size());
  for (std::size_t i : vecKept) {
    vecStack.push_back(std::move(vecSlices[i]));
  }
  return mpr::series::AssembleSlices(std::move(vecStack), strInput, pSeries, pError);
}

}  // namespace mprtool
