// Whole runs of the tool on input and output paths that try to make it lose
// data or take the machine down: outputs onto inputs, devices, FIFOs and
// links, headers that lie about the pixel data, a series too large for its
// memory bound, a file size limit, signals while it writes, and names that
// would break a message into lines.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

// The messages expected below spell out figures that follow from these three: 40 x 30 pixels of
// two bytes are 2400 bytes a slice, and six slices are 14400. Changing one means changing those
// texts too.
constexpr int kSlices = 6;
constexpr int kWidth = 40;
constexpr int kHeight = 30;
// The hex escape ends at the P, which is no hex digit, so the string holds the eight bytes of the
// signature.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// A file that cannot be opened gives an empty string rather than a failure, so a check for a PNG
// start or for known content still fails on it.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Searching backwards from position 0 can match only at the start; a string shorter than the
// signature gives false.
bool StartsWithPng(const std::string& strBytes) { return strBytes.rfind(kPngSignature, 0) == 0; }

// A DS value padded to even length, as DICOM stores it.
std::string Decimals(std::string strText) {
  if (strText.size() % 2 != 0) {
    strText.push_back(' ');
  }
  return strText;
}

// Declared ahead because the rows' functions take the fixture, while the fixture's base class
// needs the row type.
class HostileRunTest;

// One row of the table. The test calls fnPrepare, takes a snapshot of the inputs, runs the tool
// once, compares, and calls fnCheck last; a row with nullptr there has no further checks.
struct tagHostileCase {
  const char* pszName;
  // Writes what the case needs and sets the arguments; may skip the case.
  std::function<void(HostileRunTest*)> fnPrepare;
  int nStatus;             // the exit status expected, or -SIGNAL for a run the signal ends
  // Searched for as a part of the error text, so an empty string matches whatever is there. It is
  // not looked at when nStatus is negative.
  const char* pszMessage;  // on standard error (for status 0: the run's line)
  // Checks beyond status and message: what must still be as it was.
  std::function<void(const HostileRunTest&, const tagToolRun&)> fnCheck;
};

// GoogleTest finds this overload by its name and prints the case name in failures instead of the
// bytes of the struct.
void PrintTo(const tagHostileCase& c, std::ostream* pStream) { *pStream << c.pszName; }

// Gives each case a directory of its own, with the input slices in m_series and the outputs in
// m_out, and collects the arguments and settings for the run. The members are public because the
// rows' lambdas and the free check functions use them from outside the class.
class HostileRunTest : public ::testing::TestWithParam<tagHostileCase> {
 public:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-hostile-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    m_root = acTemplate;
    m_series = m_root / "series";
    m_out = m_root / "out";
    fs::create_directories(m_series);
    fs::create_directories(m_out);
  }
  void TearDown() override {
    // Still -1 unless the case called MakeHeldFifo.
    if (m_nHeldFd >= 0) {
      ::close(m_nHeldFd);
    }
    fs::remove_all(m_root);
  }

  // kSlices slices of kWidth x kHeight, 2 mm apart, img000.dcm onwards.
  void WriteSeries(const fs::path& folder = fs::path()) {
    // An empty path, the default, stands for m_series.
    const fs::path target = folder.empty() ? m_series : folder;
    fs::create_directories(target);
    for (int k = 0; k < kSlices; ++k) {
      tagTestSlice slice;
      slice.nWidth = kWidth;
      slice.nHeight = kHeight;
      slice.vecPixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
      for (std::size_t i = 0; i < slice.vecPixels.size(); ++i) {
        // The pattern differs between neighbouring pixels and between slices: pixel 0 is 0 in
        // slice 0 and 26 in slice 2. Values stay below 256 but are still stored in 16 bits, which
        // is where the 2400 bytes a slice come from.
        slice.vecPixels[i] = static_cast<std::uint16_t>((i * 7 + static_cast<std::size_t>(k) * 13) % 256);
      }
      slice.adPosition[2] = 2.0 * k;
      slice.nInstance = k + 1;
      ASSERT_TRUE(WriteDicomSlice((target / SliceName(k)).string(), slice));
    }
  }
  // The fixed "img00" gives three digits only while k is below 10.
  static std::string SliceName(int k) { return "img00" + std::to_string(k) + ".dcm"; }
  fs::path Slice(int k) const { return m_series / SliceName(k); }

  void Patch(int k, std::uint16_t nGroup, std::uint16_t nElement, const std::string& strBytes) {
    // A failed assertion leaves only this function, and the calling lambda carries on; the test
    // body notices it through HasFatalFailure before it starts the tool.
    ASSERT_TRUE(PatchDicomValue(Slice(k).string(), nGroup, nElement, strBytes));
  }
  void PatchAll(std::uint16_t nGroup, std::uint16_t nElement, const std::string& strBytes) {
    for (int k = 0; k < kSlices; ++k) {
      Patch(k, nGroup, nElement, strBytes);
    }
  }

  // The series folder and then vecMore.
  void SetArgs(const std::vector<std::string>& vecMore) {
    // Replaces whatever arguments were set before. Relative output names in the rows refer to
    // m_out.
    m_vecArgs = {m_series.string()};
    m_vecArgs.insert(m_vecArgs.end(), vecMore.begin(), vecMore.end());
  }

  // A FIFO in the output folder, held open for reading (without blocking)
  // so that the tool's writes land in its buffer.
  void MakeHeldFifo(const std::string& strName) {
    ASSERT_EQ(::mkfifo((m_out / strName).c_str(), 0644), 0);
    // A blocking open would wait here for a writer, and the tool starts only later. With the read
    // end open, the tool's own open for writing does not wait either.
    m_nHeldFd = ::open((m_out / strName).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(m_nHeldFd, 0);
  }
  std::string DrainFifo() const {
    std::string strBytes;
    char acBuffer[4096];
    ssize_t nRead;
    // Ends on 0, when no writer has the FIFO open, and equally on -1, when it is empty but a
    // writer remains; the descriptor does not block. Call it after the run.
    while ((nRead = ::read(m_nHeldFd, acBuffer, sizeof(acBuffer))) > 0) {
      strBytes.append(acBuffer, static_cast<std::size_t>(nRead));
    }
    return strBytes;
  }

  // Every regular file below m_root with its bytes.
  std::map<std::string, std::string> Snapshot(const fs::path& folder) const {
    std::map<std::string, std::string> mapFiles;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      // is_regular_file follows links, so a link to a file has to be ruled out separately.
      if (entry.is_regular_file() && !entry.is_symlink()) {
        mapFiles[entry.path().string()] = ReadBytes(entry.path());
      }
    }
    // With paths as keys, a file that was added, removed or renamed makes two snapshots differ
    // just as changed bytes do.
    return mapFiles;
  }

  // Hidden temporaries (".name.XXXXXX") anywhere below m_root.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> vecFound;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_root)) {
      const std::string strName = entry.path().filename().string();
      // Any name starting with a dot counts, in the series folder as well as in the output folder,
      // so a case must not create such names itself.
      if (strName.size() > 1 && strName[0] == '.') {
        vecFound.push_back(strName);
      }
    }
    return vecFound;
  }

  fs::path m_root;
  fs::path m_series;
  fs::path m_out;
  std::vector<std::string> m_vecArgs;
  // Left at its defaults except where a row sets a shell prefix or a function to call while the
  // tool runs.
  tagRunSetting m_setting;
  int m_nHeldFd = -1;
};

// Every case ends as its row says, with the input files as they were and no
// temporary file left; a refusal is one line on standard error.
TEST_P(HostileRunTest, EndsAsExpectedLosingNothing) {
  const tagHostileCase& c = GetParam();
  c.fnPrepare(this);
  // GTEST_SKIP and the ASSERT macros inside fnPrepare return only from the function they stand in.
  // Without this check the tool would run on a half-prepared case.
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  // Taken after fnPrepare, so that patched, renamed or shortened slices are the state the run has
  // to preserve.
  const std::map<std::string, std::string> mapInputs = Snapshot(m_series);
  const tagToolRun run = RunTool(m_vecArgs, m_out.string(), m_setting);
  // A negative status asks for death by that signal: -SIGTERM expects bExited to be false and
  // nSignal to be SIGTERM. An ordinary exit with an error code would not do.
  if (c.nStatus < 0) {
    EXPECT_FALSE(run.bExited) << "status " << run.nStatus << ": " << run.strErr;
    EXPECT_EQ(run.nSignal, -c.nStatus);
  } else {
    ASSERT_TRUE(run.bExited) << "ended by signal " << run.nSignal;
    EXPECT_EQ(run.nStatus, c.nStatus) << run.strErr;
    EXPECT_NE(run.strErr.find(c.pszMessage), std::string::npos) << run.strErr;
    // Exactly one line is wanted, except that a successful run may also print nothing here. The
    // run into a FIFO passes with none, the run to standard output with its one summary line. A
    // raw newline from a file name would make it two and fail.
    EXPECT_EQ(std::count(run.strErr.begin(), run.strErr.end(), '\n'),
              c.nStatus == 0 && run.strErr.empty() ? 0 : 1)
        << run.strErr;
  }
  EXPECT_EQ(Snapshot(m_series), mapInputs) << "an input file changed";
  EXPECT_EQ(Temporaries(), std::vector<std::string>()) << "a temporary file is left";
  if (c.fnCheck) {
    c.fnCheck(*this, run);
  }
}

// Meant for refused runs: neither a partial output nor a stray file may appear. It fits only rows
// whose fnPrepare puts nothing into m_out, so rows that place a link there use another check or
// none.
void OutIsEmpty(const HostileRunTest& t, const tagToolRun&) { EXPECT_TRUE(fs::is_empty(t.m_out)); }

// Sends nSignal once the tool has created its first temporary file (it then
// waits in the open of a FIFO nobody reads).
std::function<void(pid_t)> SignalWhenWriting(const fs::path& out, int nSignal) {
  // Captures by copy, since the returned function is called long after this one has ended.
  return [out, nSignal](pid_t nPid) {
    // After 20 seconds the signal is sent even if no temporary file has shown up, so that a run
    // that never gets that far cannot hang the test.
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      bool bFound = false;
      for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
        // The temporary carries the output's name between a dot and a random ending; section.png
        // itself does not match the prefix.
        bFound = bFound || entry.path().filename().string().rfind(".section.png.", 0) == 0;
      }
      if (bFound || std::chrono::steady_clock::now() > tGiveUp) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(nPid, nSignal);
  };
}

// Builds a run that is caught between creating the section's temporary file and finishing. The
// signal must end the tool, section.png must not exist, and the common check for temporaries shows
// that the tool removed its own before it died.
tagHostileCase SignalCase(const char* pszName, int nSignal) {
  return {
      pszName,
      [nSignal](HostileRunTest* t) {
        t->WriteSeries();
        // Unlike MakeHeldFifo, this opens no read end, so the tool's open of the overview blocks
        // and leaves time for the signal.
        ASSERT_EQ(::mkfifo((t->m_out / "unread").c_str(), 0644), 0);
        t->SetArgs({"-o", "section.png", "--overview", "unread"});
        t->m_setting.fnWhileRunning = SignalWhenWriting(t->m_out, nSignal);
      },
      -nSignal, "",
      [](const HostileRunTest& t, const tagToolRun&) { EXPECT_FALSE(fs::exists(t.m_out / "section.png")); }};
}

// Writes the same bad value into all slices, so they still agree with each other and the value
// itself is what gets refused. The lambda keeps only the pointer, so pszValue has to be a string
// literal or live as long.
tagHostileCase PixelSpacingCase(const char* pszName, const char* pszValue) {
  return {pszName,
          [pszValue](HostileRunTest* t) {
            t->WriteSeries();
            t->PatchAll(0x0028, 0x0030, Decimals(pszValue));
            t->SetArgs({});
          },
          2, "has a PixelSpacing that is not two positive numbers", OutIsEmpty};
}

// Sets one unsigned short of group 0028 in slice 2 alone, which is why the expected messages name
// img002.dcm. The other five slices stay valid.
tagHostileCase RawFormatCase(const char* pszName, std::uint16_t nElement, unsigned int nValue,
                             const char* pszMessage) {
  return {pszName,
          [nElement, nValue](HostileRunTest* t) {
            t->WriteSeries();
            t->Patch(2, 0x0028, nElement, UnsignedShortBytes(nValue));
            t->SetArgs({});
          },
          2, pszMessage, OutIsEmpty};
}

// The case names become parts of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRunTest,
    ::testing::Values(
        tagHostileCase{"OutputOntoInput",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         t->SetArgs({"-o", t->Slice(2).string()});
                       },
                       2, "is one of the input files (img002.dcm)", OutIsEmpty},
        tagHostileCase{"OverviewOntoInput",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // The link makes m_out non-empty, so this row cannot use OutIsEmpty; the
                         // snapshot of the series shows that img003.dcm was not written through
                         // it.
                         fs::create_symlink(t->Slice(3), t->m_out / "overview.png");
                         t->SetArgs({"--overview", "overview.png"});
                       },
                       2, "is one of the input files (img003.dcm)", nullptr},
        tagHostileCase{"OutputLinkedToInput",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         fs::create_symlink(t->Slice(1), t->m_out / "link.png");
                         t->SetArgs({"-o", "link.png"});
                       },
                       2, "is one of the input files (img001.dcm)", nullptr},
        tagHostileCase{"OutputHardLinkOfInput",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // A hard link has no target to resolve: both paths are full names of one
                         // file, and only the file's identity gives the match away.
                         fs::create_hard_link(t->Slice(1), t->m_out / "hard.png");
                         t->SetArgs({"-o", "hard.png"});
                       },
                       2, "is one of the input files (img001.dcm)", nullptr},
        tagHostileCase{"OverviewHardLinkOfSection",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // The temporary stream closes at the end of the statement, so "mine" is
                         // on disk before the link is made and the tool starts.
                         std::ofstream(t->m_out / "a.png") << "mine";
                         fs::create_hard_link(t->m_out / "a.png", t->m_out / "b.png");
                         t->SetArgs({"-o", "a.png", "--overview", "b.png"});
                       },
                       2, "would both be written",
                       [](const HostileRunTest& t, const tagToolRun&) {
                         // Both names lead to this one file, so its old content shows that neither
                         // image was written.
                         EXPECT_EQ(ReadBytes(t.m_out / "a.png"), "mine");
                       }},
        tagHostileCase{"FullDevice",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // A private node of /dev/full, so that a fault replaces
                         // nothing of the machine's.
                         if (::mknod((t->m_out / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
                           GTEST_SKIP() << "cannot make a device node here (not root?)";
                         }
                         t->SetArgs({"-o", "full"});
                       },
                       2, "cannot write \"full\": no space left on device",
                       [](const HostileRunTest& t, const tagToolRun&) {
                         // The node must still be a device: a tool that renamed a finished
                         // temporary file over it would leave a regular file here.
                         EXPECT_TRUE(fs::is_character_file(t.m_out / "full"));
                       }},
        tagHostileCase{"Fifo",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // The read end has to be open before the run, or the tool would wait in
                         // its open for good.
                         t->MakeHeldFifo("pipe");
                         t->SetArgs({"-o", "pipe"});
                       },
                       0, "",
                       [](const HostileRunTest& t, const tagToolRun&) {
                         EXPECT_TRUE(fs::is_fifo(t.m_out / "pipe"));
                         // The FIFO is drained only after the tool has ended, so the whole PNG has
                         // to fit into its buffer.
                         EXPECT_TRUE(StartsWithPng(t.DrainFifo()));
                       }},
        tagHostileCase{"SymlinkToFile",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         std::ofstream(t->m_out / "real.png") << "old";
                         // A relative target is resolved from the link's own folder, so this
                         // points to m_out / "real.png".
                         fs::create_symlink("real.png", t->m_out / "link.png");
                         t->SetArgs({"-o", "link.png"});
                       },
                       0, "",
                       [](const HostileRunTest& t, const tagToolRun&) {
                         // The output has to go to the link's target; a rename onto the link
                         // itself would turn it into a regular file and leave "old" in real.png.
                         EXPECT_TRUE(fs::is_symlink(t.m_out / "link.png"));
                         EXPECT_TRUE(StartsWithPng(ReadBytes(t.m_out / "real.png")));
                       }},
        tagHostileCase{"SymlinkToNewFile",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // The link dangles until the run, which has to create new.png and keep
                         // the link.
                         fs::create_symlink("new.png", t->m_out / "link.png");
                         t->SetArgs({"-o", "link.png"});
                       },
                       0, "",
                       [](const HostileRunTest& t, const tagToolRun&) {
                         EXPECT_TRUE(fs::is_symlink(t.m_out / "link.png"));
                         EXPECT_TRUE(StartsWithPng(ReadBytes(t.m_out / "new.png")));
                       }},
        tagHostileCase{"StandardOutput",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // With the image on standard output, the summary line goes to standard
                         // error, where this row looks for it.
                         t->SetArgs({"-o", "-"});
                       },
                       0, "6 slices of 40x30",
                       [](const HostileRunTest& t, const tagToolRun& run) {
                         EXPECT_TRUE(StartsWithPng(run.strOut));
                         EXPECT_TRUE(fs::is_empty(t.m_out));
                       }},
        tagHostileCase{"LinkToStandardOutput",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // As /dev/stdout is, without touching the machine's.
                         fs::create_symlink("/proc/self/fd/1", t->m_out / "stdout");
                         // "self" is the process that follows the link, so the tool reaches its
                         // own standard output, not the test's.
                         t->SetArgs({"-o", "stdout"});
                       },
                       0, "6 slices of 40x30",
                       [](const HostileRunTest& t, const tagToolRun& run) {
                         EXPECT_TRUE(StartsWithPng(run.strOut));
                         EXPECT_TRUE(fs::is_symlink(t.m_out / "stdout"));
                       }},
        tagHostileCase{"ShortPixelData",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // One byte per pixel where the header promises two: 1200 instead of 2400.
                         t->Patch(2, 0x7FE0, 0x0010, std::string(kWidth * kHeight, '\x10'));
                         t->SetArgs({});
                       },
                       2, "img002.dcm: its pixel data hold 1200 bytes, not the 2400 of a 40 x 30 image",
                       OutIsEmpty},
        tagHostileCase{"PixelBomb",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // Rows and columns of 16384 claim 16384 x 16384 x 2 = 536870912 bytes,
                         // while the file still holds 2400. The 64G limit keeps the memory bound
                         // from refusing the series first.
                         t->Patch(4, 0x0028, 0x0010, UnsignedShortBytes(16384));
                         t->Patch(4, 0x0028, 0x0011, UnsignedShortBytes(16384));
                         t->SetArgs({"--max-memory", "64G"});
                       },
                       2, "img004.dcm: its pixel data hold 2400 bytes, not the 536870912 of a 16384 x 16384",
                       OutIsEmpty},
        tagHostileCase{"OverMemoryBound",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // Six slices of 2400 bytes are 14400 bytes, or 14.06 KiB, just over the
                         // 10 KiB given.
                         t->SetArgs({"--max-memory", "10K"});
                       },
                       2, "the series would take 14.06 KiB decoded, more than the 10 KiB allowed",
                       OutIsEmpty},
        tagHostileCase{"BombsOverMemoryBound",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // Six slices claiming 512 MiB each add up to 3 GiB. The pixel data are
                         // too short here as well, so the expected message also fixes the order:
                         // the memory bound is judged first.
                         for (int k = 0; k < kSlices; ++k) {
                           t->Patch(k, 0x0028, 0x0010, UnsignedShortBytes(16384));
                           t->Patch(k, 0x0028, 0x0011, UnsignedShortBytes(16384));
                         }
                         t->SetArgs({"--max-memory", "1G"});
                       },
                       2, "the series would take 3 GiB decoded, more than the 1 GiB allowed", OutIsEmpty},
        PixelSpacingCase("PixelSpacingNan", "nan\\nan"), PixelSpacingCase("PixelSpacingInf", "inf\\inf"),
        PixelSpacingCase("PixelSpacingText", "abc\\def"), PixelSpacingCase("PixelSpacingOneValue", "0.5"),
        PixelSpacingCase("PixelSpacingOverflow", "1e400\\1e400"),
        RawFormatCase("BitsStoredZero", 0x0101, 0, "img002.dcm stores 0 bits in 16-bit pixels"),
        RawFormatCase("BitsStoredBeyondAllocated", 0x0101, 17, "img002.dcm stores 17 bits in 16-bit pixels"),
        RawFormatCase("PixelRepresentationTwo", 0x0103, 2, "img002.dcm has the pixel representation 2"),
        RawFormatCase("ThreeSamplesMonochrome", 0x0002, 3,
                      "img002.dcm is a colour image (3 samples per pixel)"),
        tagHostileCase{"PositionNotNumbers",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // Each double backslash is one backslash in the value, which separates
                         // the three coordinates. The nine characters get a space to make ten.
                         t->Patch(3, 0x0020, 0x0032, Decimals("nan\\abc\\1"));
                         t->SetArgs({});
                       },
                       2, "img003.dcm has an ImagePositionPatient that is not three finite numbers",
                       OutIsEmpty},
        tagHostileCase{"FileSizeLimit",
                       [](HostileRunTest* t) {
                         t->m_vecArgs = {"-o", "big.png"};  // the phantom: a PNG of some KB
                         // Passing the limit raises SIGXFSZ, which ends a process by default. The
                         // row wants exit status 2 and a message, so the tool has to get the
                         // failed write back as an error instead.
                         t->m_setting.strShellPrefix = "ulimit -f 2";
                       },
                       2, "cannot write \"big.png\": file too large", OutIsEmpty},
        tagHostileCase{"RowsBeyondPng",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // The stack spans five gaps of 2 mm, and 10 mm at 5e-6 mm a row are
                         // 2000000 rows. The line starts and ends at the same point, so only the
                         // height is extreme.
                         t->SetArgs({"--mode", "trilinear", "--line", "5,5,5,5", "--pitch", "5e-6"});
                       },
                       2, "the section would be 2000000 rows high; a PNG holds at most 1000000", OutIsEmpty},
        tagHostileCase{"NewlineInOutputName",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         // The name holds a real newline; the expected message has a backslash and
                         // an n in its place, which keeps the error on one line.
                         t->SetArgs({"-o", "no/such\nfolder/x.png"});
                       },
                       2, "cannot write \"no/such\\nfolder/x.png\"", OutIsEmpty},
        tagHostileCase{"NewlineInSliceName",
                       [](HostileRunTest* t) {
                         t->WriteSeries();
                         fs::rename(t->Slice(2), t->m_series / "img\n002.dcm");
                         // The pixel data alone take 2400 bytes, so a cut to 1000 surely loses
                         // part of them and gives the tool a reason to name this file.
                         fs::resize_file(t->m_series / "img\n002.dcm", 1000);
                         t->SetArgs({});
                       },
                       2, "img\\n002.dcm", OutIsEmpty},
        SignalCase("InterruptWhileWriting", SIGINT), SignalCase("TerminateWhileWriting", SIGTERM),
        SignalCase("HangUpWhileWriting", SIGHUP)),
    [](const ::testing::TestParamInfo<tagHostileCase>& info) { return std::string(info.param.pszName); });

}  // namespace
