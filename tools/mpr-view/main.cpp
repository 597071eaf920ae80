// mpr-view: a series in the browser. Serves a page on the loopback address
// where the user draws a line or a curve on a slice and sees the section,
// slab and cross-sections through it, live.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Folder.h>
#include <mpr/series/Phantom.h>

#include "DicomReading.h"
#include "FolderSeries.h"
#include "InputSeries.h"
#include "Messages.h"
#include "SeriesVolume.h"
#include "Server.h"
#include "ViewOptions.h"

namespace mprview {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

int Fail(int status, const std::string& reason) {
  std::fprintf(stderr, "mpr-view: %s\n", reason.c_str());
  return status;
}

// --max-memory, or half the machine's physical memory, the bound
// mpr-reslice sets by default on a decoded series: a folder that would take
// more is refused from its headers, before anything is decoded.
double MaxMemory(const ViewOptions& options) {
  if (options.hasMaxMemory) return options.maxMemory;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 4.0 * 1024 * 1024 * 1024;
  return static_cast<double>(pages) * static_cast<double>(pageSize) / 2.0;
}

// Reads and picks the series as mpr-reslice does: the files in a child
// process, so that a file that makes GDCM end its process ends only the
// child, then the series asked for (or the largest), its scouts left out.
// False with a reason; *pListed when --list printed the series instead.
bool LoadSeries(const ViewOptions& options, mpr::series::Series* pSeries, bool* pListed,
                std::string* pError) {
  *pListed = false;
  if (options.input.empty()) {
    const mpr::series::PhantomShape shape;
    const double phantomBytes = 2.0 * shape.size * shape.size * shape.slices;
    if (phantomBytes > MaxMemory(options)) {
      *pError = "the phantom would take " + mprtool::FormatBytes(phantomBytes) + ", more than the " +
                mprtool::FormatBytes(MaxMemory(options)) + " allowed (--max-memory)";
      return false;
    }
    return mpr::series::AssembleSlices(mpr::series::MakeHeadPhantom(shape), "built-in phantom", pSeries,
                                       pError);
  }
  // A file in place of a folder: a NIfTI volume, or a DICOM file (an
  // enhanced multi-frame image) read as a folder holding it alone.
  std::error_code ec;
  const bool file = std::filesystem::is_regular_file(options.input, ec);
  if (file && options.recursive) {
    *pError = "--recursive needs a folder; \"" + options.input + "\" is a file";
    return false;
  }
  if (file && mprtool::IsNiftiName(options.input)) {
    if (options.list || !options.series.empty()) {
      *pError = "--list and --series choose among DICOM series; a NIfTI file is one series";
      return false;
    }
    std::vector<mpr::series::Slice> slices;
    std::vector<std::string> warnings;
    if (!mprtool::ReadNiftiIsolated(options.input, mprtool::tagReading(), MaxMemory(options), &slices,
                                    &warnings, pError)) {
      return false;
    }
    for (const std::string& warning : warnings) {
      std::fprintf(stderr, "mpr-view: warning: %s\n", mprtool::OneLine(warning).c_str());
    }
    return mpr::series::AssembleSlices(std::move(slices), options.input, pSeries, pError,
                                       mpr::series::SpacingRule::kUneven);
  }
  const std::string folder =
      file ? std::filesystem::path(options.input).parent_path().string() : options.input;
  std::vector<std::string> files;
  if (file) {
    files.push_back(options.input);
  } else if (!mpr::series::ListFolder(options.input, &files, pError, options.recursive)) {
    return false;
  }
  std::vector<mpr::series::SliceHeader> headers;
  std::vector<std::size_t> fileOf;
  mpr::series::FolderReport report;
  if (!mprtool::ReadHeadersIsolated(folder, files, mprtool::tagReading(), &headers, &fileOf, &report,
                                    pError)) {
    return false;
  }
  std::vector<mpr::series::Slice> slices;
  std::string note;
  std::vector<std::string> warnings;
  if (!options.list) {
    std::vector<std::size_t> chosen;
    if (!mprtool::ChooseSeries(headers, options.series, &chosen, &note, &warnings, pError) ||
        !mprtool::DecodeChosenSlices(folder, files, headers, fileOf, chosen, MaxMemory(options),
                                     mprtool::tagReading(), &slices, &report, pError)) {
      return false;
    }
  }
  constexpr std::size_t kNamed = 5;
  for (std::size_t i = 0; i < report.unreadable.size() && i < kNamed; ++i) {
    std::fprintf(stderr, "mpr-view: warning: skipped: %s\n", mprtool::OneLine(report.unreadable[i]).c_str());
  }
  if (report.unreadable.size() > kNamed) {
    std::fprintf(stderr, "mpr-view: warning: skipped %zu more files GDCM cannot read\n",
                 report.unreadable.size() - kNamed);
  }
  if (report.skipped > 0) {
    std::fprintf(stderr, "mpr-view: skipped %d file%s that hold no DICOM image\n", report.skipped,
                 report.skipped == 1 ? "" : "s");
  }
  if (options.list) {
    for (const std::string& line : mprtool::ListSeries(headers))
      std::printf("%s\n", mprtool::OneLine(line).c_str());
    *pListed = true;
    return true;
  }
  // The viewer samples at the slices' real positions, so an uneven stack
  // is taken as it is.
  if (!mpr::series::AssembleSlices(std::move(slices), options.input, pSeries, pError,
                                   mpr::series::SpacingRule::kUneven)) {
    return false;
  }
  if (!note.empty()) std::fprintf(stderr, "mpr-view: %s\n", mprtool::OneLine(note).c_str());
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "mpr-view: warning: %s\n", mprtool::OneLine(warning).c_str());
  }
  return true;
}

int Run(const std::vector<std::string>& args) {
  ViewOptions options;
  std::string error;
  if (!ParseViewOptions(args, &options, &error)) return Fail(kExitBadInput, error);
  if (options.help) {
    std::fputs(ViewUsageText(), stdout);
    return 0;
  }
  // SIGINT and SIGTERM are taken by one thread, which stops the server; every
  // thread started after this inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A page closed while its answer is on the way must not end the program.
  signal(SIGPIPE, SIG_IGN);

  mpr::series::Series series;
  bool listed = false;
  if (!LoadSeries(options, &series, &listed, &error)) return Fail(kExitBadInput, error);
  if (listed) return 0;
  for (const std::string& warning : series.layout.warnings) {
    std::fprintf(stderr, "mpr-view: warning: %s\n", warning.c_str());
  }
  std::unique_ptr<Volume> volume = MakeSeriesVolume(std::move(series), options.requestMemory, &error);
  if (!volume) return Fail(kExitBadInput, error);

  ReturnLargeBlocksWhenFreed();
  ServerSettings settings;
  settings.allowHosts = options.allowHosts;
  Server server(*volume, settings);
  if (!server.Bind(options.host, options.port, &error)) return Fail(kExitFailure, error);
  if (!IsLoopbackAddress(options.host)) {
    std::fprintf(stderr,
                 "mpr-view: warning: listening on %s: anyone who can reach this address can see the series, "
                 "unencrypted and without a password\n",
                 options.host.c_str());
  }
  const SeriesInfo& info = volume->Info();
  const bool isIpv6 = options.host.find(':') != std::string::npos;
  std::printf("mpr-view: %s, %d x %d x %d\n", info.source.c_str(), info.width, info.height, info.count);
  std::printf("mpr-view: serving on http://%s%s%s:%d/ (Ctrl-C stops)\n", isIpv6 ? "[" : "",
              options.host.c_str(), isIpv6 ? "]" : "", server.Port());
  std::fflush(stdout);

  std::atomic<bool> finished(false);
  std::thread stopper([&server, &finished, stopSignals] {
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    // Run() may not have started listening yet; stop once it has.
    while (!finished && !server.IsRunning()) std::this_thread::yield();
    server.Stop();
  });
  const bool stoppedCleanly = server.Run();
  finished = true;
  // Stopped for another reason: wake the waiting thread to end it. The
  // signal is blocked in every thread, so it goes to the one waiting for it.
  if (!stoppedCleanly) ::kill(::getpid(), SIGTERM);
  stopper.join();
  return stoppedCleanly ? 0 : Fail(kExitFailure, "the server stopped unexpectedly");
}

}  // namespace
}  // namespace mprview

int main(int argc, char** argv) {
  try {
    return mprview::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "mpr-view: out of memory\n");
    return 1;
  }
}
