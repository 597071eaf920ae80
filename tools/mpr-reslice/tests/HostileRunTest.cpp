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

// The case table spells out numbers that follow from these three: 40 * 30 pixels of two bytes are
// 2400 bytes a slice, and six slices are 14400 bytes or 14.06 KiB. Change one and the expected
// messages must change too.
constexpr int kSlices = 6;
constexpr int kWidth = 40;
constexpr int kHeight = 30;
// None of these bytes is zero, so building the string from a literal keeps the whole signature.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// A file that cannot be opened gives an empty string, which then fails the signature or content
// check of the caller.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// rfind from position 0 can match only at the start, and a string shorter than the signature
// simply does not match.
bool StartsWithPng(const std::string& strBytes) { return strBytes.rfind(kPngSignature, 0) == 0; }

// A DS value padded to even length, as DICOM stores it.
std::string Decimals(std::string strText) {
  // "nan\nan" with its one backslash has 7 characters and gets a space to make 8. PatchDicomValue
  // writes the bytes as they are, so the padding has to happen here.
  if (strText.size() % 2 != 0) {
    strText.push_back(' ');
  }
  return strText;
}

// The case's functions take the fixture and the fixture's base takes the case, so one of the two
// must be declared ahead.
class HostileRunTest;

// One row of the table. Every row needs a prepare, as the test calls it unconditionally, before it
// records the input files. The check runs last, after the checks common to all rows, and may be
// nullptr.
struct HostileCase {
  const char* pszName;
  // Writes what the case needs and sets the arguments; may skip the case.
  std::function<void(HostileRunTest*)> prepare;
  int status;              // the exit status expected, or -SIGNAL for a run the signal ends
  const char* pszMessage;  // on standard error (for status 0: the run's line)
  // Checks beyond status and message: what must still be as it was.
  std::function<void(const HostileRunTest&, const ToolRun&)> check;
};

// GoogleTest finds this by its name and prints the case with it; otherwise it would dump the raw
// bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* pStream) { *pStream << c.pszName; }

// The members are public because the prepare and check functions of the table are lambdas and free
// functions outside the class. A prepare fills args_ and setting_, and the test body hands both to
// RunTool.
class HostileRunTest : public ::testing::TestWithParam<HostileCase> {
 public:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char acTemplate[] = "/tmp/mpr-hostile-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    root_ = acTemplate;
    series_ = root_ / "series";
    out_ = root_ / "out";
    fs::create_directories(series_);
    fs::create_directories(out_);
  }
  void TearDown() override {
    if (heldFd_ >= 0) {
      ::close(heldFd_);
    }
    fs::remove_all(root_);
  }

  // kSlices slices of kWidth x kHeight, 2 mm apart, img000.dcm onwards.
  void WriteSeries(const fs::path& folder = fs::path()) {
    // A default argument cannot name a member of the object, so an empty path stands for series_.
    const fs::path target = folder.empty() ? series_ : folder;
    fs::create_directories(target);
    for (int k = 0; k < kSlices; ++k) {
      tagTestSlice slice;
      slice.nWidth = kWidth;
      slice.nHeight = kHeight;
      slice.vecPixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
      for (std::size_t i = 0; i < slice.vecPixels.size(); ++i) {
        // The values differ along a row and from slice to slice and stay below 256: pixel 10 of
        // slice 2 gets (70 + 26) % 256 = 96. They are still stored as 16 bits, which gives the
        // 2400 bytes a slice that the pixel data cases count on.
        slice.vecPixels[i] = static_cast<std::uint16_t>((i * 7 + static_cast<std::size_t>(k) * 13) % 256);
      }
      slice.adPosition[2] = 2.0 * k;
      slice.nInstance = k + 1;
      ASSERT_TRUE(WriteDicomSlice((target / SliceName(k)).string(), slice));
    }
  }
  // The two zeros are fixed, so the number has three digits only for k up to 9. The expected
  // messages name these files literally.
  static std::string SliceName(int k) { return "img00" + std::to_string(k) + ".dcm"; }
  fs::path Slice(int k) const { return series_ / SliceName(k); }

  // A failed assertion returns from this function only, not from the prepare that called it. The
  // test body looks for fatal failures before it starts the tool.
  void Patch(int k, std::uint16_t nGroup, std::uint16_t nElement, const std::string& strBytes) {
    ASSERT_TRUE(PatchDicomValue(Slice(k).string(), nGroup, nElement, strBytes));
  }
  void PatchAll(std::uint16_t nGroup, std::uint16_t nElement, const std::string& strBytes) {
    for (int k = 0; k < kSlices; ++k) {
      Patch(k, nGroup, nElement, strBytes);
    }
  }

  // The series folder and then more.
  void SetArgs(const std::vector<std::string>& more) {
    // This replaces the arguments set before. A case that wants no series folder assigns args_
    // itself.
    args_ = {series_.string()};
    args_.insert(args_.end(), more.begin(), more.end());
  }

  // A FIFO in the output folder, held open for reading (without blocking)
  // so that the tool's writes land in its buffer.
  void MakeHeldFifo(const std::string& nameText) {
    ASSERT_EQ(::mkfifo((out_ / nameText).c_str(), 0644), 0);
    // Opening the read end without blocking succeeds although there is no writer yet. With a
    // reader present, the tool's open for writing does not block either. There is one descriptor
    // per test, which TearDown closes.
    heldFd_ = ::open((out_ / nameText).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(heldFd_, 0);
  }
  std::string DrainFifo() const {
    std::string strBytes;
    char acBuffer[4096];
    ssize_t read;
    // The descriptor is still non-blocking, so the loop ends at 0 when the writers are gone, or at
    // -1 when the buffer is empty but a writer remains. Call it after the run, as it takes the
    // bytes out of the FIFO.
    while ((read = ::read(heldFd_, acBuffer, sizeof(acBuffer))) > 0) {
      strBytes.append(acBuffer, static_cast<std::size_t>(read));
    }
    return strBytes;
  }

  // Every regular file below root_ with its bytes.
  std::map<std::string, std::string> Snapshot(const fs::path& folder) const {
    std::map<std::string, std::string> files;
    // The walk covers the folder passed in, and the paths are the keys, so a file added, removed
    // or renamed makes two snapshots differ as much as changed bytes do.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      // is_regular_file follows links, hence the second condition. FIFOs and devices are left out
      // as well, since reading one could block or never end.
      if (entry.is_regular_file() && !entry.is_symlink()) {
        files[entry.path().string()] = ReadBytes(entry.path());
      }
    }
    return files;
  }

  // Hidden temporaries (".name.XXXXXX") anywhere below root_.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    // Starting at root_ covers the series folder too, so a temporary made next to an input is
    // found as well as one in the output folder.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
      const std::string nameText = entry.path().filename().string();
      if (nameText.size() > 1 && nameText[0] == '.') {
        found.push_back(nameText);
      }
    }
    return found;
  }

  fs::path root_;
  fs::path series_;
  // Relative output names in the arguments land here, as this folder is handed to RunTool.
  fs::path out_;
  std::vector<std::string> args_;
  RunSetting setting_;
  // -1 while no FIFO is held.
  int heldFd_ = -1;
};

// Every case ends as its row says, with the input files as they were and no
// temporary file left; a refusal is one line on standard error.
TEST_P(HostileRunTest, EndsAsExpectedLosingNothing) {
  const HostileCase& c = GetParam();
  // Must come before the snapshot: the patched, renamed or truncated files are the inputs that the
  // run has to leave alone.
  c.prepare(this);
  // A skip or a failed assertion inside prepare ends only the function it stands in, so it has to
  // be picked up here, or the tool would run on a half-made case.
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  const std::map<std::string, std::string> inputs = Snapshot(series_);
  const ToolRun run = RunTool(args_, out_.string(), setting_);
  // Rows for signals check neither message nor line count, only how the process ended.
  if (c.status < 0) {
    // The signal itself must end the process; an exit with a status of its own fails here.
    // Together with the check for temporaries below, this asks the tool to clean up first and
    // still die of the signal.
    EXPECT_FALSE(run.exited) << "status " << run.status << ": " << run.err;
    EXPECT_EQ(run.signal, -c.status);
  } else {
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, c.status) << run.err;
    // An empty message is found in any text, so rows with "" put no demand on the wording.
    EXPECT_NE(run.err.find(c.pszMessage), std::string::npos) << run.err;
    // The condition of the ?: is the whole && expression: a successful run may leave standard
    // error empty, and otherwise there must be exactly one line. A name with a raw newline in a
    // message would make it two.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.status == 0 && run.err.empty() ? 0 : 1)
        << run.err;
  }
  EXPECT_EQ(Snapshot(series_), inputs) << "an input file changed";
  EXPECT_EQ(Temporaries(), std::vector<std::string>()) << "a temporary file is left";
  // A nullptr in the row gives an empty std::function, and calling that would throw.
  if (c.check) {
    c.check(*this, run);
  }
}

// For refusals that must leave nothing behind, not even a partial output. Rows whose prepare puts
// something in the output folder cannot use it.
void OutIsEmpty(const HostileRunTest& t, const ToolRun&) { EXPECT_TRUE(fs::is_empty(t.out_)); }

// Sends signal once the tool has created its first temporary file (it then
// waits in the open of a FIFO nobody reads).
std::function<void(pid_t)> SignalWhenWriting(const fs::path& out, int signal) {
  // Both values are captured by copy, because the function is called later, while the tool runs.
  return [out, signal](pid_t pid) {
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      bool found = false;
      for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
        // Matches the temporary's name up to its random ending. The final name section.png has no
        // leading dot and does not count.
        found = found || entry.path().filename().string().rfind(".section.png.", 0) == 0;
      }
      // After 20 seconds the signal goes out anyway, so a run stuck in the open of the FIFO ends
      // instead of hanging the test.
      if (found || std::chrono::steady_clock::now() > tGiveUp) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, signal);
  };
}

// The two outputs fix the moment of the signal: the section already has its temporary file, and
// the overview waits on a FIFO without a reader. section.png must not exist afterwards, so the
// first output may not be put in place while the second is unwritten. The expected status is the
// negated signal, -15 for SIGTERM.
HostileCase SignalCase(const char* pszName, int signal) {
  return {pszName,
          [signal](HostileRunTest* t) {
            t->WriteSeries();
            ASSERT_EQ(::mkfifo((t->out_ / "unread").c_str(), 0644), 0);
            t->SetArgs({"-o", "section.png", "--overview", "unread"});
            t->setting_.whileRunning = SignalWhenWriting(t->out_, signal);
          },
          -signal, "",
          [](const HostileRunTest& t, const ToolRun&) { EXPECT_FALSE(fs::exists(t.out_ / "section.png")); }};
}

// The lambda keeps the pointer and not the text, so pszValue must be a string literal or live as
// long. A doubled backslash in the source is one in the file, where DICOM uses it to separate
// values.
HostileCase PixelSpacingCase(const char* pszName, const char* pszValue) {
  return {pszName,
          [pszValue](HostileRunTest* t) {
            t->WriteSeries();
            // All slices get the same value, so they agree with each other and only the value
            // itself is left to refuse.
            t->PatchAll(0x0028, 0x0030, Decimals(pszValue));
            t->SetArgs({});
          },
          2, "has a PixelSpacing that is not two positive numbers", OutIsEmpty};
}

// Patches one 16-bit element of group 0028 in slice 2 only, so the message has to name img002.dcm.
// The other slices stay valid.
HostileCase RawFormatCase(const char* pszName, std::uint16_t nElement, unsigned int nValue,
                          const char* pszMessage) {
  return {pszName,
          [nElement, nValue](HostileRunTest* t) {
            t->WriteSeries();
            t->Patch(2, 0x0028, nElement, UnsignedShortBytes(nValue));
            t->SetArgs({});
          },
          2, pszMessage, OutIsEmpty};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRunTest,
    ::testing::Values(
        HostileCase{"OutputOntoInput",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // An absolute path to the input, so here the two names are equal and no link
                      // has to be followed.
                      t->SetArgs({"-o", t->Slice(2).string()});
                    },
                    2, "is one of the input files (img002.dcm)", OutIsEmpty},
        HostileCase{"OverviewOntoInput",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // The link itself occupies the output folder, so the row has no check of its
                      // own. A write through it would show in the snapshot of the series.
                      fs::create_symlink(t->Slice(3), t->out_ / "overview.png");
                      t->SetArgs({"--overview", "overview.png"});
                    },
                    2, "is one of the input files (img003.dcm)", nullptr},
        HostileCase{"OutputLinkedToInput",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      fs::create_symlink(t->Slice(1), t->out_ / "link.png");
                      t->SetArgs({"-o", "link.png"});
                    },
                    2, "is one of the input files (img001.dcm)", nullptr},
        HostileCase{"OutputHardLinkOfInput",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // Neither the path nor resolving links gives this away: both names are equal
                      // entries for one file, which only its device and inode numbers show.
                      fs::create_hard_link(t->Slice(1), t->out_ / "hard.png");
                      t->SetArgs({"-o", "hard.png"});
                    },
                    2, "is one of the input files (img001.dcm)", nullptr},
        HostileCase{
            "OverviewHardLinkOfSection",
            [](HostileRunTest* t) {
              t->WriteSeries();
              // The temporary stream closes at the end of the statement, so the text is in the
              // file before the link is made and the tool runs.
              std::ofstream(t->out_ / "a.png") << "mine";
              fs::create_hard_link(t->out_ / "a.png", t->out_ / "b.png");
              t->SetArgs({"-o", "a.png", "--overview", "b.png"});
            },
            2, "would both be written",
            [](const HostileRunTest& t, const ToolRun&) { EXPECT_EQ(ReadBytes(t.out_ / "a.png"), "mine"); }},
        HostileCase{"FullDevice",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // A private node of /dev/full, so that a fault replaces
                      // nothing of the machine's.
                      if (::mknod((t->out_ / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
                        // GTEST_SKIP returns from this lambda only; the test body then sees
                        // IsSkipped and stops.
                        GTEST_SKIP() << "cannot make a device node here (not root?)";
                      }
                      t->SetArgs({"-o", "full"});
                    },
                    2, "cannot write \"full\": no space left on device",
                    [](const HostileRunTest& t, const ToolRun&) {
                      // Replacing the output by renaming a temporary over it would turn the node
                      // into a regular file.
                      EXPECT_TRUE(fs::is_character_file(t.out_ / "full"));
                    }},
        HostileCase{"Fifo",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      t->MakeHeldFifo("pipe");
                      t->SetArgs({"-o", "pipe"});
                    },
                    0, "",
                    [](const HostileRunTest& t, const ToolRun&) {
                      // The tool has to write into the FIFO; a rename over it would leave a
                      // regular file and nothing to drain.
                      EXPECT_TRUE(fs::is_fifo(t.out_ / "pipe"));
                      EXPECT_TRUE(StartsWithPng(t.DrainFifo()));
                    }},
        HostileCase{"SymlinkToFile",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      std::ofstream(t->out_ / "real.png") << "old";
                      // A relative target counts from the folder of the link, so this is the
                      // real.png written above.
                      fs::create_symlink("real.png", t->out_ / "link.png");
                      t->SetArgs({"-o", "link.png"});
                    },
                    0, "",
                    [](const HostileRunTest& t, const ToolRun&) {
                      // Both halves matter: the link must survive, and the new image must be in
                      // the file it points to.
                      EXPECT_TRUE(fs::is_symlink(t.out_ / "link.png"));
                      EXPECT_TRUE(StartsWithPng(ReadBytes(t.out_ / "real.png")));
                    }},
        HostileCase{"SymlinkToNewFile",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // The target does not exist yet, so the tool has to follow a dangling link
                      // and create new.png there.
                      fs::create_symlink("new.png", t->out_ / "link.png");
                      t->SetArgs({"-o", "link.png"});
                    },
                    0, "",
                    [](const HostileRunTest& t, const ToolRun&) {
                      EXPECT_TRUE(fs::is_symlink(t.out_ / "link.png"));
                      EXPECT_TRUE(StartsWithPng(ReadBytes(t.out_ / "new.png")));
                    }},
        HostileCase{"StandardOutput",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // With the image on standard output, the run's summary line has to go to
                      // standard error, where this row expects it.
                      t->SetArgs({"-o", "-"});
                    },
                    0, "6 slices of 40x30",
                    [](const HostileRunTest& t, const ToolRun& run) {
                      EXPECT_TRUE(StartsWithPng(run.out));
                      EXPECT_TRUE(fs::is_empty(t.out_));
                    }},
        HostileCase{"LinkToStandardOutput",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // As /dev/stdout is, without touching the machine's.
                      fs::create_symlink("/proc/self/fd/1", t->out_ / "stdout");
                      // /proc/self is resolved by the process that opens it, so the link leads to
                      // the tool's own standard output and not to the test's.
                      t->SetArgs({"-o", "stdout"});
                    },
                    0, "6 slices of 40x30",
                    [](const HostileRunTest& t, const ToolRun& run) {
                      EXPECT_TRUE(StartsWithPng(run.out));
                      EXPECT_TRUE(fs::is_symlink(t.out_ / "stdout"));
                    }},
        HostileCase{"ShortPixelData",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // 40 * 30 = 1200 bytes is one byte a pixel, half of what the header's 16-bit
                      // pixels need.
                      t->Patch(2, 0x7FE0, 0x0010, std::string(kWidth * kHeight, '\x10'));
                      t->SetArgs({});
                    },
                    2, "img002.dcm: its pixel data hold 1200 bytes, not the 2400 of a 40 x 30 image",
                    OutIsEmpty},
        HostileCase{"PixelBomb",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // The header now claims 16384 * 16384 * 2 = 536870912 bytes, while the file
                      // still holds 2400.
                      t->Patch(4, 0x0028, 0x0010, UnsignedShortBytes(16384));
                      t->Patch(4, 0x0028, 0x0011, UnsignedShortBytes(16384));
                      // Far above the half GiB claimed, so that the memory bound does not refuse
                      // the series before the length of the pixel data is compared.
                      t->SetArgs({"--max-memory", "64G"});
                    },
                    2, "img004.dcm: its pixel data hold 2400 bytes, not the 536870912 of a 16384 x 16384",
                    OutIsEmpty},
        HostileCase{"OverMemoryBound",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // 6 * 2400 = 14400 bytes are 14.06 KiB, just over the bound.
                      t->SetArgs({"--max-memory", "10K"});
                    },
                    2, "the series would take 14.06 KiB decoded, more than the 10 KiB allowed", OutIsEmpty},
        HostileCase{"BombsOverMemoryBound",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // Each slice claims 512 MiB, and six of them make the 3 GiB of the message.
                      // The bound of 1 GiB must refuse them by their headers, as the files hold no
                      // such data.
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
        HostileCase{"PositionNotNumbers",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      t->Patch(3, 0x0020, 0x0032, Decimals("nan\\abc\\1"));
                      t->SetArgs({});
                    },
                    2, "img003.dcm has an ImagePositionPatient that is not three finite numbers", OutIsEmpty},
        HostileCase{"FileSizeLimit",
                    [](HostileRunTest* t) {
                      // Without a folder there are no input files, and the snapshots before and
                      // after are both empty.
                      t->args_ = {"-o", "big.png"};  // the phantom: a PNG of some KB
                      // The limit holds for what the shell starts. Writing past it raises SIGXFSZ,
                      // which ends a process by default, so the expected exit status 2 also
                      // requires that the tool outlives that signal.
                      t->setting_.shellPrefix = "ulimit -f 2";
                    },
                    2, "cannot write \"big.png\": file too large", OutIsEmpty},
        HostileCase{"RowsBeyondPng",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // The slices span 5 * 2 = 10 mm, and 10 / 5e-6 gives the 2000000 rows of the
                      // message.
                      t->SetArgs({"--mode", "trilinear", "--line", "5,5,5,5", "--pitch", "5e-6"});
                    },
                    2, "the section would be 2000000 rows high; a PNG holds at most 1000000", OutIsEmpty},
        HostileCase{"NewlineInOutputName",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      // The folder does not exist, so the write fails and the name gets into the
                      // message, where the newline must appear as a backslash and an n.
                      t->SetArgs({"-o", "no/such\nfolder/x.png"});
                    },
                    2, "cannot write \"no/such\\nfolder/x.png\"", OutIsEmpty},
        HostileCase{"NewlineInSliceName",
                    [](HostileRunTest* t) {
                      t->WriteSeries();
                      fs::rename(t->Slice(2), t->series_ / "img\n002.dcm");
                      // 1000 bytes are fewer than the 2400 of the pixel data alone, so the file is
                      // cut short and the tool has to name it in its message.
                      fs::resize_file(t->series_ / "img\n002.dcm", 1000);
                      t->SetArgs({});
                    },
                    2, "img\\n002.dcm", OutIsEmpty},
        SignalCase("InterruptWhileWriting", SIGINT), SignalCase("TerminateWhileWriting", SIGTERM),
        SignalCase("HangUpWhileWriting", SIGHUP)),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.pszName); });

}  // namespace
