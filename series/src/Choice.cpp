/*
 * Lists the series found in a mixed set of headers, or picks one of them. Both paths group the
 * headers, drop the slices that FindStrays names and use AssembleSeries as a trial, so the list
 * and the automatic choice agree on what forms a stack. Groups and results are indices into the
 * caller's headers, which must keep their order while these are in use. A series picked by a
 * selector, or the only one there, is not tried as a stack here and may still fail to assemble.
 */
#include <mpr/series/Choice.h>

#include <algorithm>

#include <mpr/series/Assembly.h>
#include <mpr/series/Selection.h>
#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

// Keeps the order of the indices, so place k in the result is all[of[k]]. StackMembers relies on
// this to turn stray positions back into members.
std::vector<SliceHeader> Headers(const std::vector<SliceHeader>& all, const std::vector<std::size_t>& of) {
  std::vector<SliceHeader> headers;
  headers.reserve(of.size());
  for (std::size_t i : of) {
    headers.push_back(all[i]);
  }
  return headers;
}

// The members of a group that belong to its stack, with the names of those
// left out.
std::vector<std::size_t> StackMembers(const std::vector<SliceHeader>& all, const SeriesGroup& group,
                                      std::vector<std::string>* leftOut) {
  const std::vector<std::size_t> strays = FindStrays(Headers(all, group.members));
  std::vector<std::size_t> kept;
  // Walks members and strays side by side, which needs the stray positions in rising order.
  // Members {4, 7, 9} with strays {1} keep 4 and 9 and leave out the source of 7.
  std::size_t next = 0;
  for (std::size_t k = 0; k < group.members.size(); ++k) {
    if (next < strays.size() && strays[next] == k) {
      ++next;
      leftOut->push_back(all[group.members[k]].source);
    } else {
      kept.push_back(group.members[k]);
    }
  }
  return kept;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

// The series with the most images among those that form a stack (their
// scouts left out), the first of equals. False, listing every series and
// why it is no stack, when none is.
bool LargestStack(const std::vector<SliceHeader>& all, const std::vector<SeriesGroup>& groups,
                  const ChoiceWords& words, std::size_t* picked, bool* passedOver, std::string* error) {
  std::vector<std::size_t> bySize(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    bySize[i] = i;
  }
  // A stable sort keeps groups of equal size in their listed order: sizes 10, 30, 30 are tried as
  // 1, 2, 0. The size counts all members, strays included.
  std::stable_sort(bySize.begin(), bySize.end(), [&](std::size_t a, std::size_t b) {
    return groups[a].members.size() > groups[b].members.size();
  });
  std::string reasons;
  for (std::size_t i : bySize) {
    std::vector<std::string> leftOut;
    SeriesLayout layout;
    std::string reason;
    // Uneven spacing does not rule a series out here. Only the outcome of the trial matters; the
    // layout is thrown away.
    if (AssembleSeries(Headers(all, StackMembers(all, groups[i], &leftOut)), &layout, &reason,
                       SpacingRule::kUneven)) {
      *picked = i;
      *passedOver = i != bySize.front();
      return true;
    }
    // i + 1 is the number ListSeries shows, not the place in the order of size, so it can be
    // matched with the list.
    reasons += FormatText("%s series %zu (\"%s\", %zu images): %s", reasons.empty() ? "" : ";", i + 1,
                          groups[i].description.c_str(), groups[i].members.size(), reason.c_str());
  }
  *error = FormatText("no series forms a stack:%s (%s shows them, %s picks one)", reasons.c_str(),
                      words.list.c_str(), words.pick.c_str());
  return false;
}

}  // namespace

std::vector<std::string> ListSeries(const std::vector<SliceHeader>& all) {
  const std::vector<SeriesGroup> groups = GroupSeries(all);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const SeriesGroup& group = groups[i];
    const SliceHeader& first = all[group.members.front()];
    const std::string study = IdentityText(first, 0x0020, 0x000D);
    // A study gets its heading when it differs from that of the group before, so the groups of one
    // study share a heading only if they are neighbours.
    if (i == 0 || study != IdentityText(all[groups[i - 1].members.front()], 0x0020, 0x000D)) {
      const std::string date = IdentityText(first, 0x0008, 0x0020);
      const std::string id = IdentityText(first, 0x0010, 0x0020);
      lines.push_back(
          FormatText("study %s  \"%s\"  patient \"%s\" (ID %s)  %s", date.empty() ? "-" : date.c_str(),
                     IdentityText(first, 0x0008, 0x1030).c_str(), IdentityText(first, 0x0010, 0x0010).c_str(),
                     id.empty() ? "-" : id.c_str(), study.empty() ? "(no UID)" : study.c_str()));
    }
    const std::string number = IdentityText(first, 0x0020, 0x0011);
    std::vector<std::string> leftOut;
    const std::vector<std::size_t> kept = StackMembers(all, group, &leftOut);
    SeriesLayout layout;
    std::string reason;
    // A series that forms no stack still gets its line, with the reason in place of the spacings.
    const std::string spacing =
        AssembleSeries(Headers(all, kept), &layout, &reason, SpacingRule::kUneven)
            ? FormatText("pixels %s x %s mm, slices %s mm apart%s",
                         FormatNumber(layout.columnSpacing).c_str(), FormatNumber(layout.rowSpacing).c_str(),
                         FormatNumber(layout.sliceSpacing).c_str(),
                         layout.evenlySpaced ? "" : " on average (unevenly spaced)")
            : "no stack: " + reason;
    // The folder of the series' first file, below the input.
    const std::size_t frame = first.source.rfind(" frame ");
    const std::string file = first.frame > 0 ? first.source.substr(0, frame) : first.source;
    // "ct/head/a.dcm" gives "ct/head", and a name without a slash gives ".".
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    lines.push_back(
        FormatText("  %zu  %s  %s  #%s  \"%s\"  %zu images%s  %dx%d  %s  folder %s", i + 1,
                   group.uid.empty() ? "(no UID)" : group.uid.c_str(),
                   group.modality.empty() ? "-" : group.modality.c_str(),
                   number.empty() ? "-" : number.c_str(), group.description.c_str(), group.members.size(),
                   leftOut.empty() ? "" : FormatText(" (%zu off the stack)", leftOut.size()).c_str(),
                   first.columns, first.rows, spacing.c_str(), folder.c_str()));
  }
  return lines;
}

// On failure chosen, note and warnings are left as they were and only error is set.
bool ChooseSeries(const std::vector<SliceHeader>& all, const std::string& selector, const ChoiceWords& words,
                  std::vector<std::size_t>* chosen, std::string* note, std::vector<std::string>* warnings,
                  std::string* error) {
  const std::vector<SeriesGroup> groups = GroupSeries(all);
  std::size_t picked = 0;
  bool passedOver = false;  // a larger series was passed over as no stack
  // An empty selector with several series means the largest stack; everything else, including an
  // empty selector with one series or none, goes to SelectSeries.
  if (selector.empty() && groups.size() > 1) {
    if (!LargestStack(all, groups, words, &picked, &passedOver, error)) {
      return false;
    }
  } else if (!SelectSeries(groups, selector, &picked, error, words.list)) {
    return false;
  }
  const SeriesGroup& group = groups[picked];
  note->clear();
  // The note stays empty when there was nothing to choose from. Two series give "1 other", three
  // give "2 others". The inner FormatText result lives until the whole statement ends, so its
  // c_str() stays valid for the outer call.
  if (groups.size() > 1) {
    *note = FormatText("series %zu of %zu (%s, %zu images)%s", picked + 1, groups.size(), group.uid.c_str(),
                       group.members.size(),
                       selector.empty()
                           ? FormatText(", the largest%s; %zu other%s (%s, %s)",
                                        passedOver ? " that forms a stack" : "", groups.size() - 1,
                                        groups.size() > 2 ? "s" : "", words.list.c_str(), words.pick.c_str())
                                 .c_str()
                           : "");
  }
  std::vector<std::string> leftOut;
  *chosen = StackMembers(all, group, &leftOut);
  // Added to the caller's warnings, which are not cleared first.
  if (!leftOut.empty()) {
    warnings->push_back(FormatText("left out %zu slice%s off the stack's line (a scout or localizer?): %s",
                                   leftOut.size(), leftOut.size() == 1 ? "" : "s", Joined(leftOut).c_str()));
  }
  return true;
}

}  // namespace mpr::series
