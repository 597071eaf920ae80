// The outputs of a run as one transaction: when any of them cannot be
// written (or given its name), the run ends with status 2 and every file
// and folder named by -o, --overview or a cross-section folder is as it was,
// byte for byte, with no temporary left beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DicomSeriesWriter.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr int kSlices = 6;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class OutputTransactionTest;

struct TransactionCase {
  const char* pszName;
  // Writes the series and what the outputs would replace, sets the arguments.
  std::function<void(OutputTransactionTest*)> prepare;
  const char* pszMessage;  // on standard error
};

void PrintTo(const TransactionCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class OutputTransactionTest : public ::testing::TestWithParam<TransactionCase> {
 public:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-transaction-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    series_ = root_ / "series";
    out_ = root_ / "out";
    fs::create_directories(series_);
    fs::create_directories(out_);
    // Readable for the other user some rows run the tool as.
    ::chmod(root_.c_str(), 0755);
    for (int k = 0; k < kSlices; ++k) {
      tagTestSlice slice;
      slice.nWidth = 40;
      slice.nHeight = 30;
      slice.vecPixels.resize(40 * 30);
      for (std::size_t i = 0; i < slice.vecPixels.size(); ++i) {
        slice.vecPixels[i] = static_cast<std::uint16_t>((i * 7 + static_cast<std::size_t>(k) * 13) % 256);
      }
      slice.adPosition[2] = 2.0 * k;
      slice.nInstance = k + 1;
      ASSERT_TRUE(WriteDicomSlice((series_ / ("img" + std::to_string(k) + ".dcm")).string(), slice));
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // A file the run would replace, with bytes of its own.
  void Existing(const fs::path& path, const std::string& strBytes) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << strBytes;
  }

  // Runs the tool as another user in an output folder like /tmp (sticky,
  // writable by all), where a file of root's cannot be replaced by it; the
  // files it may replace are made its own. Skips without root.
  void AsOtherUser(const std::vector<fs::path>& own) {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root to run the tool as another user";
    }
    ::chmod(out_.c_str(), 01777);
    for (const fs::path& path : own) {
      ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
    }
    setting_.launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }

  void SetArgs(const std::vector<std::string>& more) {
    args_ = {series_.string()};
    args_.insert(args_.end(), more.begin(), more.end());
  }

  // Every entry below folder with its bytes (folders as "<folder>").
  static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      entries[entry.path().string()] = entry.is_directory()      ? "<folder>"
                                       : entry.is_regular_file() ? ReadBytes(entry.path())
                                                                 : "<other>";
    }
    return entries;
  }

  fs::path root_, series_, out_;
  std::vector<std::string> args_;
  RunSetting setting_;
};

// The run is refused with one line and status 2, and nothing below the
// root changed: not the old outputs, not the inputs, and no temporary is
// left anywhere.
TEST_P(OutputTransactionTest, RefusedRunLosesNothing) {
  const TransactionCase& c = GetParam();
  c.prepare(this);
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  const std::map<std::string, std::string> before = Snapshot(root_);
  const ToolRun run = RunTool(args_, out_.string(), setting_);
  ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find(c.pszMessage), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(Snapshot(root_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputTransactionTest,
    ::testing::Values(
        // The section is renamed into place first; the overview's rename
        // is refused (root's file in a sticky folder), and the old section
        // must come back.
        TransactionCase{"OverviewNotReplaceable",
                        [](OutputTransactionTest* t) {
                          t->Existing(t->out_ / "section.png", "my old section");
                          t->Existing(t->out_ / "overview.png", "root's overview");
                          t->AsOtherUser({t->out_ / "section.png"});
                          t->SetArgs({"-o", "section.png", "--overview", "overview.png"});
                        },
                        "cannot write \"overview.png\": operation not permitted"},
        TransactionCase{"OverviewNotReplaceableAfterDicom",
                        [](OutputTransactionTest* t) {
                          t->Existing(t->out_ / "section.dcm", "my old DICOM");
                          t->Existing(t->out_ / "overview.png", "root's overview");
                          t->AsOtherUser({t->out_ / "section.dcm"});
                          t->SetArgs({"--mode", "linear", "-o", "section.dcm", "--overview", "overview.png"});
                        },
                        "cannot write \"overview.png\": operation not permitted"},
        // An empty cross-section folder is replaced by the full one first;
        // it must be there, empty, again.
        TransactionCase{
            "OverviewNotReplaceableAfterCuts",
            [](OutputTransactionTest* t) {
              fs::create_directories(t->out_ / "cuts");
              t->Existing(t->out_ / "overview.png", "root's overview");
              t->AsOtherUser({t->out_ / "cuts"});
              t->SetArgs({"--cross-sections", "5,10", "-o", "cuts", "--overview", "overview.png"});
            },
            "cannot write \"overview.png\": operation not permitted"},
        TransactionCase{
            "CrossSectionFolderNotWritable",
            [](OutputTransactionTest* t) {
              fs::create_directories(t->out_ / "locked");
              t->Existing(t->out_ / "overview.png", "my old overview");
              t->AsOtherUser({t->out_ / "overview.png"});
              ::chmod((t->out_ / "locked").c_str(), 0555);
              t->SetArgs({"--cross-sections", "5,10", "-o", "locked/cuts", "--overview", "overview.png"});
            },
            "cannot write the folder \"locked/cuts\": permission denied"},
        // Written in place before any rename: the device's failure keeps
        // the old section.
        TransactionCase{"OverviewOnAFullDevice",
                        [](OutputTransactionTest* t) {
                          t->Existing(t->out_ / "section.png", "my old section");
                          if (::mknod((t->out_ / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
                            GTEST_SKIP() << "cannot make a device node here (not root?)";
                          }
                          t->SetArgs({"-o", "section.png", "--overview", "full"});
                        },
                        "cannot write \"full\": no space left on device"},
        // A file size limit fails the second output's temporary.
        TransactionCase{"FileSizeLimit",
                        [](OutputTransactionTest* t) {
                          t->Existing(t->out_ / "section.dcm", "my old DICOM");
                          t->Existing(t->out_ / "overview.png", "my old overview");
                          t->SetArgs({"--mode", "trilinear", "--pitch", "0.05", "-o", "section.dcm",
                                      "--overview", "overview.png"});
                          t->setting_.shellPrefix = "ulimit -f 40";
                        },
                        "file too large"},
        TransactionCase{
            "OutputIsAnInput",
            [](OutputTransactionTest* t) {
              t->Existing(t->out_ / "overview.png", "my old overview");
              t->SetArgs({"-o", (t->series_ / "img2.dcm").string(), "--overview", "overview.png"});
            },
            "is one of the input files (img2.dcm)"}),
    [](const ::testing::TestParamInfo<TransactionCase>& info) { return std::string(info.param.pszName); });

struct SignalCase {
  const char* pszName;
  std::vector<std::string> args;  // the phantom's run, a large output
  int signal;
};

void PrintTo(const SignalCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class SignalMidWriteTest : public ::testing::TestWithParam<SignalCase> {
 public:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-signal-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    out_ = root_ / "out";
    scratch_ = root_ / "scratch";
    fs::create_directories(out_);
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The temporaries the run has made: hidden entries beside the outputs,
  // and anything in its private temporary folder (the NIfTI writer's).
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
      const std::string nameText = entry.path().filename().string();
      if ((nameText.size() > 1 && nameText[0] == '.') || entry.path().parent_path() == scratch_) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

  fs::path root_, out_, scratch_;
};

// A signal that arrives while an output is being written ends the run as
// the signal does, and no temporary of any writer is left. The signal is
// sent as soon as a temporary shows; a run that ends before is tried again,
// a bounded number of times.
TEST_P(SignalMidWriteTest, LeavesNoTemporary) {
  const SignalCase& c = GetParam();
  bool caught = false;
  for (int attempt = 0; attempt < 8 && !caught; ++attempt) {
    fs::remove_all(out_);
    fs::create_directories(out_);
    RunSetting setting;
    setting.shellPrefix = "export TMPDIR=" + scratch_.string();
    setting.whileRunning = [this, &c](pid_t pid) {
      const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (Temporaries().empty() && std::chrono::steady_clock::now() < tGiveUp && ::kill(pid, 0) == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ::kill(pid, c.signal);
    };
    const ToolRun run = RunTool(c.args, out_.string(), setting);
    if (run.exited) {
      ASSERT_EQ(run.status, 0) << run.err;
      continue;  // done before the signal: again
    }
    caught = true;
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_EQ(Temporaries(), std::vector<std::string>());
  }
  if (!caught) {
    GTEST_SKIP() << "every run ended before its signal";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalMidWriteTest,
    ::testing::Values(SignalCase{"InterruptDicom", {"--pitch", "0.01", "-o", "out.dcm"}, SIGINT},
                      SignalCase{"TerminateDicom", {"--pitch", "0.01", "-o", "out.dcm"}, SIGTERM},
                      SignalCase{"TerminateNifti", {"--pitch", "0.01", "-o", "out.nii"}, SIGTERM},
                      SignalCase{"InterruptLinearDicom", {"--mode", "linear", "-o", "out.dcm"}, SIGINT},
                      SignalCase{"HangUpCuts", {"--cross-sections", "0.5,200", "-o", "cuts"}, SIGHUP}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.pszName); });

}  // namespace
