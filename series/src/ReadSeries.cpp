#include <mpr/series/ReadSeries.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <utility>

#include <mpr/series/Choice.h>
#include <mpr/series/DicomFile.h>
#include <mpr/series/Folder.h>
#include <mpr/series/Phantom.h>
#include <mpr/series/Text.h>
#if defined(MPR_SERIES_FOLDER_NIFTI)
#include <mpr/series/NiftiFile.h>
#endif

#include "DicomDirectory.h"
#include "FileReading.h"
#if defined(MPR_SERIES_FOLDER_DICOMWEB)
#include <mpr/series/DicomWeb.h>

#include "TemporaryFolder.h"
#endif

namespace mpr::series {
namespace {

// Whether the input is a URL: a DICOMweb server's.
bool IsUrl(const std::string& input) {
  const std::size_t scheme = input.find("://");
  return scheme != std::string::npos && scheme > 0 && scheme < 8 &&
         std::all_of(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(scheme),
                     [](unsigned char c) { return std::isalpha(c) != 0; });
}

// Whether the name ends in .nii or .nii.gz (in any case).
bool IsNiftiName(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto endsWith = [&](const std::string& end) {
    return lower.size() > end.size() && lower.compare(lower.size() - end.size(), end.size(), end) == 0;
  };
  return endsWith(".nii") || endsWith(".nii.gz");
}

ReadPlan PlanFor(const ReadOptions& options, const char* progress) {
  ReadPlan plan;
  plan.volume = options.volume;
  plan.maxMemory = options.maxMemory;
  plan.memoryWords = options.words.maxMemory;
  plan.isolate = options.isolate;
  plan.progress = options.progress ? progress : nullptr;
  return plan;
}

// One warning per file that cannot be read, up to a few, then how many more.
void WarnUnreadable(const FolderReport& found, ReadReport* report) {
  constexpr std::size_t kNamed = 5;
  for (std::size_t i = 0; i < found.unreadable.size() && i < kNamed; ++i) {
    report->warnings.push_back("skipped: " + found.unreadable[i]);
  }
  if (found.unreadable.size() > kNamed) {
    report->warnings.push_back(
        FormatText("skipped %zu more files GDCM cannot read", found.unreadable.size() - kNamed));
  }
  report->skipped = found.skipped;
  report->unreadable = found.unreadable.size();
}

// How to read another volume, where the caller has a way.
std::string OtherVolumes(const ReadOptions& options) {
  return options.words.volume.empty() ? std::string() : " (" + options.words.volume + " for another)";
}

// The files of several volumes that were read without the user naming one:
// the user should know there are others. Each file once.
void WarnOtherVolumes(const std::vector<Slice>& slices, const ReadOptions& options, ReadReport* report) {
  if (options.hasVolume) {
    return;
  }
  std::set<std::string> named;
  for (const Slice& slice : slices) {
    if (slice.header.frame > 0 && slice.header.volumes > 1) {
      const std::string& source = slice.header.source;
      const std::string file = source.substr(0, source.rfind(" frame "));
      if (named.insert(file).second) {
        report->warnings.push_back(FormatText("%s holds %d volumes; volume %lld is read%s", file.c_str(),
                                              slice.header.volumes, options.volume,
                                              OtherVolumes(options).c_str()));
      }
    }
  }
}

// Names the slices by their place below the folder: with a tree two
// subfolders may hold files of one name.
void NameByPath(const std::string& folder, const std::vector<std::string>& files,
                const std::vector<std::size_t>& fileOf, std::vector<Slice>* slices) {
  for (std::size_t i = 0; i < slices->size(); ++i) {
    const std::filesystem::path file(files[fileOf[i]]);
    const std::string relative = file.lexically_relative(folder).string();
    SliceHeader& header = (*slices)[i].header;
    header.source = relative.empty() || relative.rfind("..", 0) == 0 ? file.filename().string() : relative;
    if (header.frame > 0) {
      header.source += FormatText(" frame %d", header.frame);
    }
  }
}

// Why a file given as the input gave no image: GDCM could not read it, or it
// is no DICOM image (nor a NIfTI file by its name).
std::string NotAnImageReason(const std::string& file, const FolderReport& found, const std::string& folder) {
  if (!found.unreadable.empty()) {
    return found.unreadable.front();
  }
  if (found.skipped > 0) {
    return FormatText("%s is neither a DICOM image nor a NIfTI file (.nii, .nii.gz)", file.c_str());
  }
  return NoImagesReason(folder, found);
}

// A NIfTI file: one volume of it, as one series.
bool ReadNiftiSeries(const std::string& input, const std::string& selector, const ReadOptions& options,
                     Series* series, ReadReport* report, std::string* error) {
  if (options.listOnly || !selector.empty()) {
    *error = FormatText("%s and %s choose among DICOM series; a NIfTI file is one series",
                        options.words.list.c_str(), options.words.pick.c_str());
    return false;
  }
  ReadPlan plan = PlanFor(options, nullptr);
  plan.headersOnly = false;
  plan.nifti = true;
  FilesRead read;
  report->files = {input};
  if (!ReadFiles(report->files, plan, &read, error)) {
    return false;
  }
  if (read.slices.empty()) {
    *error = read.report.unreadable.empty() ? FormatText("%s holds no image", input.c_str())
                                            : read.report.unreadable.front();
    return false;
  }
  report->warnings = std::move(read.warnings);
  const long long volumes = read.slices.front().header.volumes;
  if (volumes > 1) {
    if (!options.hasVolume) {
      report->warnings.push_back(FormatText("the file holds %lld volumes; volume %lld is read%s", volumes,
                                            options.volume, OtherVolumes(options).c_str()));
    }
    report->note = FormatText("volume %lld of %lld (0 to %lld%s%s)", options.volume, volumes, volumes - 1,
                              options.words.volume.empty() ? "" : ", ", options.words.volume.c_str());
  }
  return AssembleSlices(std::move(read.slices), input, series, error, options.spacing);
}

// The slices of the chosen headers, decoded once their decoded size, judged
// from the headers alone, is within the bound: headers that only claim a
// huge image take no memory. A multi-frame file is decoded once, and of its
// frames those chosen are kept.
bool DecodeChosen(const std::string& folder, const std::vector<std::string>& files, const FilesRead& headers,
                  const std::vector<std::size_t>& chosen, const ReadOptions& options,
                  std::vector<Slice>* slices, FolderReport* found, std::string* error) {
  double decodedBytes = 0.0;
  // Each file once, however many of its frames are chosen; (file, frame)
  // pairs say which of a multi-frame file's frames to keep.
  std::vector<std::string> chosenFiles;
  std::vector<bool> multiFrame;
  std::vector<std::size_t> fileAt(files.size(), files.size());
  std::set<std::pair<std::size_t, int>> frames;
  for (std::size_t i : chosen) {
    const SliceHeader& header = headers.slices[i].header;
    decodedBytes += static_cast<double>(DecodedBytes(header));
    const std::size_t file = headers.fileOf[i];
    if (fileAt[file] == files.size()) {
      fileAt[file] = chosenFiles.size();
      chosenFiles.push_back(files[file]);
      multiFrame.push_back(header.frame > 0);
    }
    frames.insert({fileAt[file], header.frame});
  }
  if (decodedBytes > options.maxMemory) {
    *error = FormatText("the series would take %s decoded, more than the %s allowed (%s)",
                        FormatBytes(decodedBytes).c_str(), FormatBytes(options.maxMemory).c_str(),
                        options.words.maxMemory.c_str());
    return false;
  }
  ReadPlan plan = PlanFor(options, "decoding");
  plan.headersOnly = false;
  plan.multiFrame = &multiFrame;
  FilesRead decoded;
  if (!ReadFiles(chosenFiles, plan, &decoded, error)) {
    return false;
  }
  NameByPath(folder, chosenFiles, decoded.fileOf, &decoded.slices);
  // A single-frame file's slice (frame 0) is always kept; of a multi-frame
  // file only the frames chosen (its scouts, say, are not).
  slices->clear();
  for (std::size_t k = 0; k < decoded.slices.size(); ++k) {
    const int frame = decoded.slices[k].header.frame;
    if (frame == 0 || frames.count({decoded.fileOf[k], frame}) != 0) {
      slices->push_back(std::move(decoded.slices[k]));
    }
  }
  if (slices->empty() && !decoded.report.unreadable.empty()) {
    // Readable headers, and not one image behind them.
    *error = "no image of the series can be decoded: " + decoded.report.unreadable.front();
    return false;
  }
  found->skipped += decoded.report.skipped;
  found->unreadable.insert(found->unreadable.end(), decoded.report.unreadable.begin(),
                           decoded.report.unreadable.end());
  return true;
}

// No input: the built-in phantom, which is one series.
bool ReadPhantom(const std::string& selector, const ReadOptions& options, Series* series,
                 std::string* error) {
  if (options.listOnly || !selector.empty()) {
    *error = FormatText("%s and %s choose among DICOM series; the built-in phantom is one series",
                        options.words.list.c_str(), options.words.pick.c_str());
    return false;
  }
  const PhantomShape shape;
  const double bytes = 2.0 * shape.size * shape.size * shape.slices;
  if (bytes > options.maxMemory) {
    *error =
        FormatText("the phantom would take %s, more than the %s allowed (%s)", FormatBytes(bytes).c_str(),
                   FormatBytes(options.maxMemory).c_str(), options.words.maxMemory.c_str());
    return false;
  }
  return AssembleSlices(MakeHeadPhantom(shape), "built-in phantom", series, error);
}

// The files that can be opened and read, and for each one that cannot
// (no permission, an I/O error) why: GDCM would only say it is no image.
void OpenableFiles(const std::vector<std::string>& files, std::vector<std::string>* openable,
                   std::vector<std::string>* unopened) {
  for (const std::string& file : files) {
    // Without blocking: a DICOMDIR may name a FIFO, which only a regular
    // file's check keeps from stalling the reading.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info = {};
    const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char byte = 0;
    const bool readable = regular && ::read(fd, &byte, 1) >= 0;
    const int number = errno;
    if (fd >= 0) {
      ::close(fd);
    }
    const std::string name = std::filesystem::path(file).filename().string();
    if (readable) {
      openable->push_back(file);
    } else if (fd >= 0 && !regular) {
      unopened->push_back(FormatText("%s cannot be read: it is not a regular file", name.c_str()));
    } else {
      unopened->push_back(FormatText("%s cannot be read: %s", name.c_str(), ErrorText(number).c_str()));
    }
  }
}

// Where a folder without images holds folders: how to read them.
std::string SubfolderHint(const std::string& folder, const ReadOptions& options) {
  std::error_code ec;
  std::size_t folders = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry;
    folders += it->is_directory(entry) ? 1 : 0;
  }
  return folders == 0 ? std::string()
                      : FormatText("; it holds %zu folder%s (%s reads them too)", folders,
                                   folders == 1 ? "" : "s", options.words.recursive.c_str());
}

// The series of a list of files (a folder's, one file, a retrieval's):
// headers read, the series chosen, decoded and assembled. folder names the
// slices; input is what the series says it was read from.
bool ReadFileList(const std::string& input, const std::string& folder, bool isFile,
                  const std::string& selector, const ReadOptions& options, Series* series, ReadReport* report,
                  std::string* error) {
  std::vector<std::string> files;
  std::vector<std::string> unopened;
  OpenableFiles(report->files, &files, &unopened);
  FilesRead headers;
  if (!ReadFiles(files, PlanFor(options, "reading headers"), &headers, error)) {
    return false;
  }
  headers.report.unreadable.insert(headers.report.unreadable.begin(), unopened.begin(), unopened.end());
  if (headers.slices.empty()) {
    WarnUnreadable(headers.report, report);
    *error =
        isFile ? NotAnImageReason(input, headers.report, folder) : NoImagesReason(folder, headers.report);
    if (!isFile && !options.recursive) {
      *error += SubfolderHint(folder, options);
    }
    return false;
  }
  NameByPath(folder, files, headers.fileOf, &headers.slices);
  std::vector<SliceHeader> found;
  for (const Slice& slice : headers.slices) {
    found.push_back(slice.header);
  }
  if (options.listOnly) {
    WarnUnreadable(headers.report, report);
    WarnOtherVolumes(headers.slices, options, report);
    report->listLines = ListSeries(found);
    return true;
  }
  std::vector<std::size_t> chosen;
  std::vector<std::string> choiceWarnings;
  const ChoiceWords words{options.words.list, options.words.pick};
  if (!ChooseSeries(found, selector, words, &chosen, &report->note, &choiceWarnings, error)) {
    WarnUnreadable(headers.report, report);
    return false;
  }
  std::vector<Slice> slices;
  FolderReport decoding = headers.report;
  const bool decoded = DecodeChosen(folder, files, headers, chosen, options, &slices, &decoding, error);
  WarnUnreadable(decoding, report);
  if (!decoded) {
    return false;
  }
  report->warnings.insert(report->warnings.end(), choiceWarnings.begin(), choiceWarnings.end());
  WarnOtherVolumes(slices, options, report);
  Series assembled;
  if (!AssembleSlices(std::move(slices), input, &assembled, error, options.spacing)) {
    return false;
  }
  // A file that could not be read may be the slice the gap lacks: the
  // series is not what the archive holds.
  if (!options.allowGaps && !decoding.unreadable.empty() && assembled.layout.hasGap) {
    const std::size_t others = decoding.unreadable.size() - 1;
    *error = FormatText("%s; %s%s, and may be what is missing (%s reads the series anyway)",
                        assembled.layout.spacingNote.c_str(), decoding.unreadable.front().c_str(),
                        others == 0 ? "" : FormatText(" (and %zu more files cannot be read)", others).c_str(),
                        options.words.allowGaps.c_str());
    return false;
  }
  *series = std::move(assembled);
  return true;
}

#if defined(MPR_SERIES_FOLDER_DICOMWEB)
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The --list lines of a server's series: a line per study, then its series
// numbered as a selector takes them, each with the URL that reads it.
std::vector<std::string> RemoteListLines(const DicomWebAddress& address,
                                         const std::vector<RemoteSeries>& all) {
  std::vector<std::string> lines;
  std::string study;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const RemoteSeries& one = all[i];
    if (i == 0 || one.studyUid != study) {
      study = one.studyUid;
      lines.push_back(FormatText("study %s  %s  patient %s (ID %s)  %s",
                                 one.studyDate.empty() ? "-" : one.studyDate.c_str(),
                                 Quoted(one.studyDescription).c_str(), Quoted(one.patientName).c_str(),
                                 one.patientId.empty() ? "-" : one.patientId.c_str(), one.studyUid.c_str()));
    }
    DicomWebAddress seriesAddress = address;
    seriesAddress.study = one.studyUid;
    seriesAddress.series = one.seriesUid;
    lines.push_back(
        FormatText("  %zu  %s  %s  #%s  %s  %s  %s", i + 1, one.seriesUid.c_str(),
                   one.modality.empty() ? "-" : one.modality.c_str(),
                   one.seriesNumber.empty() ? "-" : one.seriesNumber.c_str(), Quoted(one.description).c_str(),
                   one.instances < 0
                       ? "? instances"
                       : FormatText("%lld instance%s", one.instances, one.instances == 1 ? "" : "s").c_str(),
                   seriesAddress.Url().c_str()));
  }
  return lines;
}

// Series that hold no image to stack: structured reports, presentation
// states, key objects, documents, segmentations and radiotherapy objects.
bool HoldsImages(const RemoteSeries& one) {
  static const char* const kOther[] = {"SR", "PR", "KO", "DOC", "SEG", "RTSTRUCT", "RTPLAN", "RTDOSE", "REG"};
  return std::none_of(std::begin(kOther), std::end(kOther), [&](const char* m) { return one.modality == m; });
}

// The series to try, in order: the one selector names, or the image series
// largest first (the first that forms a stack is taken).
bool RemoteCandidates(const DicomWebAddress& address, const std::vector<RemoteSeries>& all,
                      const std::string& selector, const ReadOptions& options,
                      std::vector<std::size_t>* order, std::string* error) {
  order->clear();
  if (!selector.empty()) {
    char* end = nullptr;
    const unsigned long long number = std::strtoull(selector.c_str(), &end, 10);
    const bool isNumber = std::isdigit(static_cast<unsigned char>(selector.front())) != 0 && *end == '\0';
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (isNumber ? number == i + 1 : all[i].seriesUid == selector) {
        order->push_back(i);
        return true;
      }
    }
    *error = isNumber ? FormatText("there is no series %s: %s holds %zu (1 to %zu; %s lists them)",
                                   selector.c_str(), address.Url().c_str(), all.size(), all.size(),
                                   options.words.list.c_str())
                      : FormatText("no series has the UID %s at %s (%s lists them)", selector.c_str(),
                                   address.Url().c_str(), options.words.list.c_str());
    return false;
  }
  if (address.study.empty()) {
    *error = FormatText("%s is a DICOMweb root: give a study's or a series' URL, or %s N as %s numbers them",
                        address.Url().c_str(), options.words.pick.c_str(), options.words.list.c_str());
    return false;
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (HoldsImages(all[i])) {
      order->push_back(i);
    }
  }
  std::stable_sort(order->begin(), order->end(),
                   [&](std::size_t a, std::size_t b) { return all[a].instances > all[b].instances; });
  if (order->empty()) {
    *error = FormatText("%s holds no series of images (%s lists what it holds)", address.Url().c_str(),
                        options.words.list.c_str());
    return false;
  }
  return true;
}

// One series retrieved into a private folder, read as a folder's files, and
// the folder removed whatever happens.
bool ReadRemoteSeries(const DicomWebAddress& address, const ReadOptions& options, Series* series,
                      ReadReport* report, std::string* error) {
  TemporaryFolder folder;
  if (!folder.Create(error)) {
    return false;
  }
  RetrieveBound bound;
  // The instances' bytes are the decoded slices and their headers.
  bound.maxBytes = options.maxMemory + 64.0 * 1024 * 1024;
  bound.words = options.words.maxMemory;
  bound.progress = options.progress;
  std::vector<std::string> files;
  if (!RetrieveSeries(
          address, bound, [&folder]() { return folder.NextFile(); }, &files, error)) {
    return false;
  }
  report->files = files;
  ReadOptions local = options;
  local.listOnly = false;
  const bool read =
      ReadFileList(address.Url(), folder.path(), false, std::string(), local, series, report, error);
  // The caller must not take the temporary files for inputs of its own.
  report->files.clear();
  return read;
}

bool ReadDicomWebSeries(const std::string& input, const std::string& selector, const ReadOptions& options,
                        Series* series, ReadReport* report, std::string* error) {
  DicomWebAddress address;
  if (!ParseDicomWebUrl(input, &address, error)) {
    return false;
  }
  if (options.recursive) {
    *error =
        FormatText("%s reads a folder's subfolders; a URL is no folder", options.words.recursive.c_str());
    return false;
  }
  if (!address.series.empty() && !selector.empty() && !options.listOnly) {
    *error = FormatText("%s names one series already; %s chooses among a study's", input.c_str(),
                        options.words.pick.c_str());
    return false;
  }
  std::vector<RemoteSeries> all;
  if (!FindRemoteSeries(address, &all, error)) {
    return false;
  }
  if (options.listOnly) {
    report->listLines = RemoteListLines(address, all);
    return true;
  }
  std::vector<std::size_t> order;
  if (!RemoteCandidates(address, all, selector, options, &order, error)) {
    return false;
  }
  std::string refusals;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const RemoteSeries& one = all[order[k]];
    DicomWebAddress seriesAddress = address;
    seriesAddress.study = one.studyUid;
    seriesAddress.series = one.seriesUid;
    ReadReport attempt;
    std::string reason;
    if (ReadRemoteSeries(seriesAddress, options, series, &attempt, &reason)) {
      *report = std::move(attempt);
      if (all.size() > 1) {
        report->note = FormatText("series %zu of %zu (%s, %s)%s", order[k] + 1, all.size(),
                                  one.seriesUid.c_str(), Quoted(one.description).c_str(),
                                  selector.empty() && address.series.empty()
                                      ? FormatText(", the largest that forms a stack (%s, %s)",
                                                   options.words.list.c_str(), options.words.pick.c_str())
                                            .c_str()
                                      : "");
      }
      return true;
    }
    // A server's or the network's failure ends the run; a series that is
    // no stack lets the next one be tried.
    if (order.size() == 1 || reason.rfind(seriesAddress.Url(), 0) == 0) {
      *error = reason;
      *report = std::move(attempt);
      return false;
    }
    refusals += FormatText("%s series %zu (%s): %s", refusals.empty() ? "" : ";", order[k] + 1,
                           Quoted(one.description).c_str(), reason.c_str());
  }
  *error = FormatText("no series of %s forms a stack:%s (%s lists them, %s picks one)", address.Url().c_str(),
                      refusals.c_str(), options.words.list.c_str(), options.words.pick.c_str());
  return false;
}
#endif

}  // namespace

double DefaultMaxMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) {
    return 4.0 * 1024 * 1024 * 1024;
  }
  return static_cast<double>(pages) * static_cast<double>(pageSize) / 2.0;
}

bool ReadSeries(const std::string& input, const std::string& selector, const ReadOptions& options,
                Series* series, ReadReport* report, std::string* error) {
  *report = ReadReport();
  if (input.empty()) {
    return ReadPhantom(selector, options, series, error);
  }
  if (IsUrl(input)) {
#if defined(MPR_SERIES_FOLDER_DICOMWEB)
    return ReadDicomWebSeries(input, selector, options, series, report, error);
#else
    *error =
        FormatText("%s is a URL, and this program is built without DICOMweb (cpp-httplib)", input.c_str());
    return false;
#endif
  }
  // A file given in place of a folder is read as a folder holding it alone.
  std::error_code ec;
  const bool isFile = std::filesystem::is_regular_file(input, ec);
  if (isFile && options.recursive) {
    *error =
        FormatText("%s needs a folder; \"%s\" is a file", options.words.recursive.c_str(), input.c_str());
    return false;
  }
  if (!isFile && IsNiftiName(input) && !std::filesystem::exists(input, ec)) {
    *error = FormatText("the file %s does not exist", input.c_str());
    return false;
  }
  if (isFile && IsNiftiName(input)) {
    return ReadNiftiSeries(input, selector, options, series, report, error);
  }
  // A DICOMDIR names the files, given itself or as the folder holding it;
  // a folder's DICOMDIR that names none leaves the folder to be read as
  // files.
  const std::string directory = isFile ? input : (std::filesystem::path(input) / "DICOMDIR").string();
  if ((isFile && IsDicomDirectoryName(input)) ||
      (!isFile && !options.recursive && std::filesystem::is_regular_file(directory, ec))) {
    std::vector<std::string> warnings;
    std::vector<std::string> named;
    std::string reason;
    if (ReadDicomDirectory(directory, options.isolate, &named, &warnings, &reason)) {
      report->files = std::move(named);
      const std::string parent = std::filesystem::path(directory).parent_path().string();
      const bool read =
          ReadFileList(input, parent.empty() ? "." : parent, false, selector, options, series, report, error);
      report->warnings.insert(report->warnings.begin(), warnings.begin(), warnings.end());
      return read;
    }
    if (isFile) {
      *error = reason;
      return false;
    }
  }
  const std::string folder = isFile ? std::filesystem::path(input).parent_path().string() : input;
  if (isFile) {
    report->files.push_back(input);
  } else if (!ListFolder(input, &report->files, error, options.recursive)) {
    return false;
  }
  return ReadFileList(input, folder, isFile, selector, options, series, report, error);
}

std::string ReaderVersions() {
  std::string text = "GDCM " + GdcmLibraryVersion();
#if defined(MPR_SERIES_FOLDER_NIFTI)
  text += ", libnifti " + NiftiLibraryVersion();
#else
  text += ", no libnifti";
#endif
#if defined(MPR_SERIES_FOLDER_DICOMWEB)
  text += ", " + DicomWebClientVersion();
#endif
  return text;
}

}  // namespace mpr::series
