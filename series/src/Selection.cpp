/*
 * Sorts slice headers into series, picks one series from a selector, and finds the slices that do
 * not belong with the rest of a stack. Slices are passed around as indices into the caller's
 * header vector, so that vector must keep its order while groups or strays are in use. GroupSeries
 * fixes the order of the groups, and the numbers SelectSeries accepts count from one in that
 * order.
 */
#include <mpr/series/Selection.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include <mpr/series/Assembly.h>
#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

// The flags come first, so orientation and position are read only when the header has them. A NaN
// or infinity would spoil the comparisons and medians in FindStrays.
bool Usable(const SliceHeader& h) {
  if (!h.hasOrientation || !h.hasPosition) {
    return false;
  }
  for (double d : h.orientation) {
    if (!std::isfinite(d)) {
      return false;
    }
  }
  for (double d : h.position) {
    if (!std::isfinite(d)) {
      return false;
    }
  }
  return true;
}

// Compares the six direction numbers one by one and leaves position out, so parallel slices match.
// A direction that is turned round does not match.
bool SamePlane(const SliceHeader& a, const SliceHeader& b) {
  for (int i = 0; i < 6; ++i) {
    if (std::fabs(a.orientation[i] - b.orientation[i]) > kOrientationTolerance) {
      return false;
    }
  }
  return true;
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values, 3 for {1, 2, 3, 4}; the vector must not be empty.
double Median(std::vector<double> values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  return values[middle];
}

}  // namespace

std::string IdentityText(const SliceHeader& header, std::uint16_t group, std::uint16_t element) {
  for (const SourceAttribute& attribute : header.identity) {
    if (attribute.group == group && attribute.element == element) {
      std::string text = attribute.value;
      // DICOM pads values to an even length with a space or a NUL, so the padding is dropped to
      // let equal values compare equal. An attribute that is absent gives an empty string.
      while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
      }
      return OneLine(text);
    }
  }
  return std::string();
}

// StudyInstanceUID.
std::string StudyOf(const SliceHeader& header) { return IdentityText(header, 0x0020, 0x000D); }

std::vector<SeriesGroup> GroupSeries(const std::vector<SliceHeader>& headers) {
  std::vector<SeriesGroup> groups;
  std::map<std::string, std::size_t> byUid;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const SliceHeader& h = headers[i];
    const auto found = byUid.find(h.seriesUid);
    if (found == byUid.end()) {
      // The size before the push is the index the new group is about to get.
      byUid.emplace(h.seriesUid, groups.size());
      groups.push_back(SeriesGroup{h.seriesUid, h.modality, h.seriesDescription, {i}});
    } else {
      groups[found->second].members.push_back(i);
    }
  }
  // A study's series together, studies in the order they first appear, so
  // that a listing grouped by study numbers its series as a selector does.
  std::map<std::string, std::size_t> studyRank;
  // emplace leaves an existing key alone, so studies A, B, A rank A as 0 and B as 1. Series
  // without a study UID share the empty key and stay together.
  for (const SeriesGroup& group : groups) {
    studyRank.emplace(StudyOf(headers[group.members.front()]), studyRank.size());
  }
  // The sort must be stable to keep the series of a study in order of appearance: A1, B1, A2
  // becomes A1, A2, B1. The indices in byUid no longer hold after it.
  std::stable_sort(groups.begin(), groups.end(), [&](const SeriesGroup& a, const SeriesGroup& b) {
    return studyRank[StudyOf(headers[a.members.front()])] < studyRank[StudyOf(headers[b.members.front()])];
  });
  return groups;
}

bool SelectSeries(const std::vector<SeriesGroup>& groups, const std::string& selector, std::size_t* index,
                  std::string* error, const std::string& howToList) {
  if (groups.empty()) {
    *error = "no series to pick from";
    return false;
  }
  if (selector.empty()) {
    std::size_t largest = 0;
    for (std::size_t i = 1; i < groups.size(); ++i) {
      // The strict comparison lets the earliest of equally large series win.
      if (groups[i].members.size() > groups[largest].members.size()) {
        largest = i;
      }
    }
    *index = largest;
    return true;
  }
  unsigned long number = 0;
  const char* end = selector.data() + selector.size();
  const std::from_chars_result result = std::from_chars(selector.data(), end, number);
  // The whole selector must be a number. "1.2.840" stops at the first dot and is tried as a UID
  // below, as is a number too large for the type.
  if (result.ec == std::errc() && result.ptr == end) {
    // Refusing zero here also keeps number - 1 from wrapping round.
    if (number < 1 || number > groups.size()) {
      *error = FormatText("there is no series %s: the folder holds %zu (1 to %zu)", selector.c_str(),
                          groups.size(), groups.size());
      return false;
    }
    *index = static_cast<std::size_t>(number - 1);
    return true;
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].uid == selector) {
      *index = i;
      return true;
    }
  }
  *error = FormatText("no series has the UID %s (the folder holds %zu; %s shows them)", selector.c_str(),
                      groups.size(), howToList.c_str());
  return false;
}

// Returns the strays in ascending order, or nothing when no group of slices is clearly the main
// one. Slices without usable geometry are never reported, but they do count against the majority
// test.
std::vector<std::size_t> FindStrays(const std::vector<SliceHeader>& headers) {
  // The planes the slices lie in, each with the slices in it.
  std::vector<std::vector<std::size_t>> planes;
  std::size_t usable = 0;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (!Usable(headers[i])) {
      continue;
    }
    ++usable;
    // Each slice is compared with the first of its plane, not the latest, so small differences
    // cannot add up along the stack.
    auto plane = std::find_if(planes.begin(), planes.end(), [&](const std::vector<std::size_t>& p) {
      return SamePlane(headers[p.front()], headers[i]);
    });
    if (plane == planes.end()) {
      planes.push_back({i});
    } else {
      plane->push_back(i);
    }
  }
  if (planes.empty()) {
    return {};
  }
  const auto mainPlane = std::max_element(
      planes.begin(), planes.end(), [](const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
        return a.size() < b.size();
      });
  const std::vector<std::size_t>& stack = *mainPlane;
  // The main plane needs more than half of all headers: with 10 headers, 5 give up and 6 go on.
  // Two planes of equal size therefore never get past this.
  if (2 * stack.size() <= headers.size()) {
    return {};
  }
  std::vector<bool> stray(headers.size(), false);
  for (const std::vector<std::size_t>& plane : planes) {
    // Compared by address, which works because stack refers to an element of planes.
    if (&plane != &stack) {
      for (std::size_t i : plane) {
        stray[i] = true;
      }
    }
  }
  // Places within the plane: along a row and down a column, in mm.
  const SliceHeader& reference = headers[stack.front()];
  const double* r = reference.orientation;
  std::vector<double> alongRow, alongColumn;
  for (std::size_t i : stack) {
    const double* p = headers[i].position;
    alongRow.push_back(p[0] * r[0] + p[1] * r[1] + p[2] * r[2]);
    alongColumn.push_back(p[0] * r[3] + p[1] * r[4] + p[2] * r[5]);
  }
  // Medians are used because a few far-off slices hardly move them, as they would a mean.
  const double rowMiddle = Median(alongRow);
  const double columnMiddle = Median(alongColumn);
  const bool spacingUsable = reference.hasPixelSpacing && reference.pixelSpacing[0] > 0 &&
                             reference.pixelSpacing[1] > 0 && std::isfinite(reference.pixelSpacing[0]) &&
                             std::isfinite(reference.pixelSpacing[1]);
  // Pixel spacing holds the distance between rows first and between columns second, so the width
  // takes the second number. Without usable spacing a pixel counts as 1 mm.
  const double columnMm = spacingUsable ? reference.pixelSpacing[1] : 1.0;
  const double rowMm = spacingUsable ? reference.pixelSpacing[0] : 1.0;
  // Half the longer side: 512 x 512 pixels at 0.7 mm give 179.2 mm.
  const double halfField = 0.5 * std::max(reference.columns * columnMm, reference.rows * rowMm);
  for (std::size_t k = 0; k < stack.size(); ++k) {
    if (std::hypot(alongRow[k] - rowMiddle, alongColumn[k] - columnMiddle) > halfField) {
      stray[stack[k]] = true;
    }
  }
  std::vector<std::size_t> strays;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (stray[i]) {
      strays.push_back(i);
    }
  }
  // If half or more of the usable slices would be strays, the result is not trusted and none are
  // reported.
  if (2 * strays.size() >= usable) {
    return {};
  }
  return strays;
}

}  // namespace mpr::series
