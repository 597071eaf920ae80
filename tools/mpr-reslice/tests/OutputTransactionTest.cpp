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

struct tagTransactionCase {
  const char* pszName;
  // Writes the series and what the outputs would replace, sets the arguments.
  std::function<void(OutputTransactionTest*)> fnPrepare;
  const char* pszMessage;  // on standard error
};

void PrintTo(const tagTransactionCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class OutputTransactionTest : public ::testing::TestWithParam<tagTransactionCase> {
 public:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-transaction-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    m_root = acTemplate;
    m_series = m_root / "series";
    m_out = m_root / "out";
    fs::create_directories(m_series);
    fs::create_directories(m_out);
    // Readable for the other user some rows run the tool as.
    ::chmod(m_root.c_str(), 0755);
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
      ASSERT_TRUE(WriteDicomSlice((m_series / ("img" + std::to_string(k) + ".dcm")).string(), slice));
    }
  }
  void TearDown() override { fs::remove_all(m_root); }

  // A file the run would replace, with bytes of its own.
  void Existing(const fs::path& path, const std::string& strBytes) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << strBytes;
  }

  // Runs the tool as another user in an output folder like /tmp (sticky,
  // writable by all), where a file of root's cannot be replaced by it; the
  // files it may replace are made its own. Skips without root.
  void AsOtherUser(const std::vector<fs::path>& vecOwn) {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root to run the tool as another user";
    }
    ::chmod(m_out.c_str(), 01777);
    for (const fs::path& path : vecOwn) {
      ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
    }
    m_setting.vecLauncher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }

  void SetArgs(const std::vector<std::string>& vecMore) {
    m_vecArgs = {m_series.string()};
    m_vecArgs.insert(m_vecArgs.end(), vecMore.begin(), vecMore.end());
  }

  // Every entry below folder with its bytes (folders as "<folder>").
  static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> mapEntries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      mapEntries[entry.path().string()] = entry.is_directory()      ? "<folder>"
                                          : entry.is_regular_file() ? ReadBytes(entry.path())
                                                                    : "<other>";
    }
    return mapEntries;
  }

  fs::path m_root, m_series, m_out;
  std::vector<std::string> m_vecArgs;
  tagRunSetting m_setting;
};

// The run is refused with one line and status 2, and nothing below the
// root changed: not the old outputs, not the inputs, and no temporary is
// left anywhere.
TEST_P(OutputTransactionTest, RefusedRunLosesNothing) {
  const tagTransactionCase& c = GetParam();
  c.fnPrepare(this);
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  const std::map<std::string, std::string> mapBefore = Snapshot(m_root);
  const tagToolRun run = RunTool(m_vecArgs, m_out.string(), m_setting);
  ASSERT_TRUE(run.bExited) << "ended by signal " << run.nSignal;
  EXPECT_EQ(run.nStatus, 2) << run.strErr;
  EXPECT_NE(run.strErr.find(c.pszMessage), std::string::npos) << run.strErr;
  EXPECT_EQ(std::count(run.strErr.begin(), run.strErr.end(), '\n'), 1) << run.strErr;
  EXPECT_EQ(Snapshot(m_root), mapBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputTransactionTest,
    ::testing::Values(
        // The section is renamed into place first; the overview's rename
        // is refused (root's file in a sticky folder), and the old section
        // must come back.
        tagTransactionCase{"OverviewNotReplaceable",
                           [](OutputTransactionTest* t) {
                             t->Existing(t->m_out / "section.png", "my old section");
                             t->Existing(t->m_out / "overview.png", "root's overview");
                             t->AsOtherUser({t->m_out / "section.png"});
                             t->SetArgs({"-o", "section.png", "--overview", "overview.png"});
                           },
                           "cannot write \"overview.png\": operation not permitted"},
        tagTransactionCase{
            "OverviewNotReplaceableAfterDicom",
            [](OutputTransactionTest* t) {
              t->Existing(t->m_out / "section.dcm", "my old DICOM");
              t->Existing(t->m_out / "overview.png", "root's overview");
              t->AsOtherUser({t->m_out / "section.dcm"});
              t->SetArgs({"--mode", "linear", "-o", "section.dcm", "--overview", "overview.png"});
            },
            "cannot write \"overview.png\": operation not permitted"},
        // An empty cross-section folder is replaced by the full one first;
        // it must be there, empty, again.
        tagTransactionCase{
            "OverviewNotReplaceableAfterCuts",
            [](OutputTransactionTest* t) {
              fs::create_directories(t->m_out / "cuts");
              t->Existing(t->m_out / "overview.png", "root's overview");
              t->AsOtherUser({t->m_out / "cuts"});
              t->SetArgs({"--cross-sections", "5,10", "-o", "cuts", "--overview", "overview.png"});
            },
            "cannot write \"overview.png\": operation not permitted"},
        tagTransactionCase{
            "CrossSectionFolderNotWritable",
            [](OutputTransactionTest* t) {
              fs::create_directories(t->m_out / "locked");
              t->Existing(t->m_out / "overview.png", "my old overview");
              t->AsOtherUser({t->m_out / "overview.png"});
              ::chmod((t->m_out / "locked").c_str(), 0555);
              t->SetArgs({"--cross-sections", "5,10", "-o", "locked/cuts", "--overview", "overview.png"});
            },
            "cannot write the folder \"locked/cuts\": permission denied"},
        // Written in place before any rename: the device's failure keeps
        // the old section.
        tagTransactionCase{"OverviewOnAFullDevice",
                           [](OutputTransactionTest* t) {
                             t->Existing(t->m_out / "section.png", "my old section");
                             if (::mknod((t->m_out / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
                               GTEST_SKIP() << "cannot make a device node here (not root?)";
                             }
                             t->SetArgs({"-o", "section.png", "--overview", "full"});
                           },
                           "cannot write \"full\": no space left on device"},
        // A file size limit fails the second output's temporary.
        tagTransactionCase{"FileSizeLimit",
                           [](OutputTransactionTest* t) {
                             t->Existing(t->m_out / "section.dcm", "my old DICOM");
                             t->Existing(t->m_out / "overview.png", "my old overview");
                             t->SetArgs({"--mode", "trilinear", "--pitch", "0.05", "-o", "section.dcm",
                                         "--overview", "overview.png"});
                             t->m_setting.strShellPrefix = "ulimit -f 40";
                           },
                           "file too large"},
        tagTransactionCase{
            "OutputIsAnInput",
            [](OutputTransactionTest* t) {
              t->Existing(t->m_out / "overview.png", "my old overview");
              t->SetArgs({"-o", (t->m_series / "img2.dcm").string(), "--overview", "overview.png"});
            },
            "is one of the input files (img2.dcm)"}),
    [](const ::testing::TestParamInfo<tagTransactionCase>& info) { return std::string(info.param.pszName); });

struct tagSignalCase {
  const char* pszName;
  std::vector<std::string> vecArgs;  // the phantom's run, a large output
  int nSignal;
};

void PrintTo(const tagSignalCase& c, std::ostream* pStream) { *pStream << c.pszName; }

class SignalMidWriteTest : public ::testing::TestWithParam<tagSignalCase> {
 public:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-signal-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    m_root = acTemplate;
    m_out = m_root / "out";
    m_scratch = m_root / "scratch";
    fs::create_directories(m_out);
    fs::create_directories(m_scratch);
  }
  void TearDown() override { fs::remove_all(m_root); }

  // The temporaries the run has made: hidden entries beside the outputs,
  // and anything in its private temporary folder (the NIfTI writer's).
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> vecFound;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_root)) {
      const std::string strName = entry.path().filename().string();
      if ((strName.size() > 1 && strName[0] == '.') || entry.path().parent_path() == m_scratch) {
        vecFound.push_back(entry.path().string());
      }
    }
    return vecFound;
  }

  fs::path m_root, m_out, m_scratch;
};

// A signal that arrives while an output is being written ends the run as
// the signal does, and no temporary of any writer is left. The signal is
// sent as soon as a temporary shows; a run that ends before is tried again,
// a bounded number of times.
TEST_P(SignalMidWriteTest, LeavesNoTemporary) {
  const tagSignalCase& c = GetParam();
  bool bCaught = false;
  for (int nTry = 0; nTry < 8 && !bCaught; ++nTry) {
    fs::remove_all(m_out);
    fs::create_directories(m_out);
    tagRunSetting setting;
    setting.strShellPrefix = "export TMPDIR=" + m_scratch.string();
    setting.fnWhileRunning = [this, &c](pid_t nPid) {
      const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (Temporaries().empty() && std::chrono::steady_clock::now() < tGiveUp && ::kill(nPid, 0) == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ::kill(nPid, c.nSignal);
    };
    const tagToolRun run = RunTool(c.vecArgs, m_out.string(), setting);
    if (run.bExited) {
      ASSERT_EQ(run.nStatus, 0) << run.strErr;
      continue;  // done before the signal: again
    }
    bCaught = true;
    EXPECT_EQ(run.nSignal, c.nSignal);
    EXPECT_EQ(Temporaries(), std::vector<std::string>());
  }
  if (!bCaught) {
    GTEST_SKIP() << "every run ended before its signal";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalMidWriteTest,
    ::testing::Values(tagSignalCase{"InterruptDicom", {"--pitch", "0.01", "-o", "out.dcm"}, SIGINT},
                      tagSignalCase{"TerminateDicom", {"--pitch", "0.01", "-o", "out.dcm"}, SIGTERM},
                      tagSignalCase{"TerminateNifti", {"--pitch", "0.01", "-o", "out.nii"}, SIGTERM},
                      tagSignalCase{"InterruptLinearDicom", {"--mode", "linear", "-o", "out.dcm"}, SIGINT},
                      tagSignalCase{"HangUpCuts", {"--cross-sections", "0.5,200", "-o", "cuts"}, SIGHUP}),
    [](const ::testing::TestParamInfo<tagSignalCase>& info) { return std::string(info.param.pszName); });

}  // namespace
