// Finding the series in what a folder holds: grouping its slices by series,
// picking one, and leaving out the slices that do not belong to its stack
// (a scout, a localizer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <mpr/series/Slice.h>

namespace mpr::series {

// One series among a folder's slices.
struct SeriesGroup {
  std::string uid;
  std::string modality;              // of its first slice
  std::string description;           // of its first slice
  std::vector<std::size_t> members;  // indices of its slices, in the order given
};

// The value of one of the header's identity attributes (the patient's, the
// study's: see SliceHeader::identity) as text, its padding taken off and
// on one line; "" where the file holds none.
std::string IdentityText(const SliceHeader& header, std::uint16_t group, std::uint16_t element);

// The slices grouped by SeriesInstanceUID, the groups of one study (that
// of their first slices) together, in the order of their first slices.
std::vector<SeriesGroup> GroupSeries(const std::vector<SliceHeader>& headers);

// Picks a group: for an empty selector the one with the most slices (the
// first of equals), for a whole number N the N-th (counted from 1), for
// anything else the group of that UID. False with a reason saying what
// there is to pick from, and that howToList (the caller's way of listing
// them) shows the UIDs.
bool SelectSeries(const std::vector<SeriesGroup>& groups, const std::string& selector, std::size_t* index,
                  std::string* error, const std::string& howToList = "--list");

// The slices of one series that lie off its stack: those not parallel to the
// plane most slices share, and those lying within that plane further from
// the others' median place than half the field of view (a gantry tilt moves
// slices far less). Returns their indices into headers in ascending order;
// none when no plane is shared by more than half of the slices, or when
// more than half would be left out: then there is no stack to keep, and
// AssembleSeries names the fault. Slices without a usable orientation or
// position are left for AssembleSeries to name.
std::vector<std::size_t> FindStrays(const std::vector<SliceHeader>& headers);

}  // namespace mpr::series
