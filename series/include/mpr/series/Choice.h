// Which of a folder's slices a reader takes: the series picked (by a
// selector, else the largest), its scouts and localizers left out, and the
// lines that list what there is to pick from. Pure functions over headers,
// shared by mpr-reslice, mpr-view and the Python module, so that all of them
// pick the same slices and say so in the same words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <mpr/series/Slice.h>

namespace mpr::series {

// One line per study (date, description, patient name and ID, UID), each
// followed by a line per series of it, indented and numbered from 1 in the
// order GroupSeries gives (the numbers a selector takes): UID, modality,
// series number, description, number of images (and how many lie off the
// stack), slice size, pixel spacing and slice spacing or why the series is
// no stack, and the folder of its first file below the input.
std::vector<std::string> ListSeries(const std::vector<SliceHeader>& headers);

// How the caller's users list the series and pick one, for the messages:
// the tool's options by default.
struct ChoiceWords {
  std::string list = "--list";
  std::string pick = "--series";
};

// The series selector names (empty: the one with the most images that
// forms a stack, see SelectSeries for the rest) among headers, without its slices off the stack: *chosen
// gets their indices into headers, in the order given. *note says which
// series was taken when there were several, naming the words to list and
// pick when the largest was taken unasked; it is empty for a folder of one
// series. A line naming the slices left out is added to *warnings. False
// with a reason for a selector that names no series, or, without one, when
// no series forms a stack (each listed with why); nothing is changed then.
bool ChooseSeries(const std::vector<SliceHeader>& headers, const std::string& selector,
                  const ChoiceWords& words, std::vector<std::size_t>* chosen, std::string* note,
                  std::vector<std::string>* warnings, std::string* error);

}  // namespace mpr::series
