// mpr-view: a series in the browser. Serves a page on the loopback address
// where the user draws a line or a curve on a slice and sees the section,
// slab and cross-sections through it, live.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <mpr/series/ReadSeries.h>
#include <mpr/series/Text.h>

#include "SeriesVolume.h"
#include "Server.h"
#include "ViewOptions.h"

namespace mprview {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

int Fail(int status, const std::string& reason) {
  std::fprintf(stderr, "mpr-view: %s\n", mpr::series::OneLine(reason).c_str());
  return status;
}

// A line of the reading's on standard error, whatever the names in it hold.
void Say(const char* kind, const std::string& line) {
  std::fprintf(stderr, "mpr-view: %s%s\n", kind, mpr::series::OneLine(line).c_str());
}

// Reads and picks the series as mpr-reslice does (mpr::series::ReadSeries).
// False with a reason; *listed when --list printed the series instead.
bool LoadSeries(const ViewOptions& options, mpr::series::Series* series, bool* listed,
                std::string* errorOut) {
  *listed = false;
  mpr::series::ReadOptions reading;
  reading.recursive = options.recursive;
  reading.listOnly = options.list;
  // A slice missing where a file could not be read is shown as a gap, the
  // file named among the warnings.
  reading.allowGaps = true;
  if (options.hasMaxMemory) reading.maxMemory = options.maxMemory;
  // The viewer shows the first volume of a file of several; it has no
  // option to pick another.
  reading.words.volume.clear();
  mpr::series::ReadReport report;
  const bool read =
      mpr::series::ReadSeries(options.input, options.series, reading, series, &report, errorOut);
  if (!read) {
    return false;
  }
  for (const std::string& warning : report.warnings) {
    Say("warning: ", warning);
  }
  if (options.list) {
    for (const std::string& line : report.listLines) {
      std::printf("%s\n", mpr::series::OneLine(line).c_str());
    }
    *listed = true;
    return true;
  }
  if (!report.note.empty()) {
    Say("", report.note);
  }
  if (report.skipped > 0) {
    Say("", mpr::series::FormatText("%d other files skipped", report.skipped));
  }
  return true;
}

// The other series of the input, for the page's list: read again as the
// user would pick them with --series N. Empty where the input lists none.
SeriesArchive ArchiveOf(const ViewOptions& options) {
  SeriesArchive archive;
  if (options.input.empty()) return archive;
  mpr::series::Series unused;
  std::string error;
  mpr::series::ReadOptions reading;
  reading.recursive = options.recursive;
  reading.listOnly = true;
  // Listing reads the headers in a process of its own, held to the same bound.
  if (options.hasMaxMemory) reading.maxMemory = options.maxMemory;
  reading.words.volume.clear();
  mpr::series::ReadReport report;
  if (!mpr::series::ReadSeries(options.input, "", reading, &unused, &report, &error)) return archive;
  archive.lines = report.listLines;
  archive.open = [options](int number, std::string* errorOut) -> std::unique_ptr<Volume> {
    ViewOptions picked = options;
    picked.series = std::to_string(number);
    mpr::series::Series series;
    bool wasListed = false;
    if (!LoadSeries(picked, &series, &wasListed, errorOut)) return nullptr;
    return MakeSeriesVolume(std::move(series), options.requestMemory, errorOut);
  };
  return archive;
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
  const std::shared_ptr<const Volume> shown(std::move(volume));
  Server server(shown, ArchiveOf(options), settings);
  if (!server.Bind(options.host, options.port, &error)) return Fail(kExitFailure, error);
  if (!IsLoopbackAddress(options.host)) {
    std::fprintf(stderr,
                 "mpr-view: warning: listening on %s: anyone who can reach this address can see the series, "
                 "unencrypted and without a password\n",
                 options.host.c_str());
  }
  const SeriesInfo& info = shown->Info();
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
