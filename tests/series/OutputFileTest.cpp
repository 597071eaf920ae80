// Output that appears whole or not at all, in a scratch folder per test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <mpr/series/OutputFile.h>

namespace mpr::series {
namespace {

namespace fs = std::filesystem;

std::string Content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class OutputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("mpr_output_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// A replaced file keeps its permissions, and a link keeps naming it.
TEST_F(OutputFolder, ReplacesTheFileALinkNames) {
  const fs::path file = root_ / "image.dcm";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(file.string(), "old", &error)) << error;
  ::chmod(file.c_str(), 0640);
  fs::create_symlink(file, root_ / "link.dcm");
  ASSERT_TRUE(WriteFileAtomically((root_ / "link.dcm").string(), "new data", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(root_ / "link.dcm"));
  EXPECT_EQ(Content(file), "new data");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(root_), (std::vector<std::string>{"image.dcm", "link.dcm"}));
}

// A device is written in place and stays the device: a rename over it
// would put a file in its stead.
TEST_F(OutputFolder, DevicesAreWrittenInPlace) {
  struct stat before {};
  ASSERT_EQ(::stat("/dev/null", &before), 0);
  std::string error;
  EXPECT_TRUE(WriteFileAtomically("/dev/null", "bytes nobody keeps", &error)) << error;
  struct stat after {};
  ASSERT_EQ(::stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  for (const auto& entry : fs::directory_iterator("/dev")) {
    EXPECT_NE(entry.path().filename().string().rfind(".null.", 0), 0u) << entry.path();
  }
}

// Refusals and failures leave what was there and no temporary.
TEST_F(OutputFolder, FailuresLeaveWhatWasThere) {
  std::string error;
  fs::create_directories(root_ / "taken");
  EXPECT_FALSE(WriteFileAtomically((root_ / "taken").string(), "x", &error));
  EXPECT_NE(error.find("folder"), std::string::npos) << error;
  EXPECT_FALSE(WriteFileAtomically((root_ / "missing" / "x.dcm").string(), "x", &error));
  EXPECT_FALSE(WriteFileAtomically("/dev/full", "some bytes", &error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  EXPECT_EQ(Names(root_), std::vector<std::string>{"taken"});
  EXPECT_TRUE(fs::is_empty(root_ / "taken"));
}

// A folder of files appears with all of them, into a new or an empty folder.
TEST_F(OutputFolder, FolderAppearsWhole) {
  const std::vector<std::pair<std::string, std::string>> files = {{"cut0001.dcm", "a"},
                                                                  {"cut0002.dcm", "bb"}};
  std::string error;
  ASSERT_TRUE(WriteFolderAtomically((root_ / "cuts").string(), files, &error)) << error;
  EXPECT_EQ(Names(root_ / "cuts"), (std::vector<std::string>{"cut0001.dcm", "cut0002.dcm"}));
  EXPECT_EQ(Content(root_ / "cuts" / "cut0002.dcm"), "bb");
  fs::create_directories(root_ / "empty");
  ASSERT_TRUE(WriteFolderAtomically((root_ / "empty").string(), files, &error)) << error;
  EXPECT_EQ(Names(root_ / "empty").size(), 2u);
  EXPECT_EQ(Names(root_), (std::vector<std::string>{"cuts", "empty"}));
}

// A folder with files in it, bad names and a missing parent are refused,
// and nothing is written.
TEST_F(OutputFolder, FolderRefusalsWriteNothing) {
  fs::create_directories(root_ / "full");
  std::ofstream(root_ / "full" / "keep.txt") << "mine";
  struct Case {
    fs::path folder;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const std::vector<Case> cases = {
      {root_ / "full", {{"a.dcm", "a"}}},
      {root_ / "out", {{"a.dcm", "a"}, {"a.dcm", "b"}}},
      {root_ / "out", {{"../a.dcm", "a"}}},
      {root_ / "out", {{"", "a"}}},
      {root_ / "missing" / "out", {{"a.dcm", "a"}}},
      {fs::path("/dev/full") / "out", {{"a.dcm", "a"}}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteFolderAtomically(c.folder.string(), c.files, &error)) << c.folder;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(Names(root_), std::vector<std::string>{"full"});
  EXPECT_EQ(Names(root_ / "full"), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(Content(root_ / "full" / "keep.txt"), "mine");
}

// A batch puts every output in place together, and leaves neither the old
// files nor a temporary behind.
TEST_F(OutputFolder, BatchCommitsEveryOutput) {
  std::ofstream(root_ / "a.png") << "old a";
  fs::create_directories(root_ / "cuts");
  OutputBatch batch;
  std::string error;
  ASSERT_TRUE(batch.AddFile((root_ / "a.png").string(), "new a", &error)) << error;
  ASSERT_TRUE(batch.AddFolder((root_ / "cuts").string(), {{"cut0001.png", "c"}}, &error)) << error;
  ASSERT_TRUE(batch.AddFile((root_ / "b.png").string(), "new b", &error)) << error;
  // Staged, nothing named has changed yet.
  EXPECT_EQ(Content(root_ / "a.png"), "old a");
  EXPECT_FALSE(fs::exists(root_ / "b.png"));
  EXPECT_TRUE(fs::is_empty(root_ / "cuts"));
  ASSERT_TRUE(batch.Commit(&error)) << error;
  EXPECT_EQ(Content(root_ / "a.png"), "new a");
  EXPECT_EQ(Content(root_ / "b.png"), "new b");
  EXPECT_EQ(Content(root_ / "cuts" / "cut0001.png"), "c");
  EXPECT_EQ(Names(root_), (std::vector<std::string>{"a.png", "b.png", "cuts"}));
}

// A batch that is dropped, or whose last rename fails (its folder went
// away after it was staged), leaves every file and folder as it was: the
// outputs renamed before are taken back, the old ones put back.
TEST_F(OutputFolder, FailedBatchChangesNothing) {
  for (const bool commit : {false, true}) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "later");
    std::ofstream(root_ / "a.png") << "old a";
    fs::create_directories(root_ / "cuts");
    {
      OutputBatch batch;
      std::string error;
      ASSERT_TRUE(batch.AddFile((root_ / "a.png").string(), "new a", &error)) << error;
      ASSERT_TRUE(batch.AddFolder((root_ / "cuts").string(), {{"cut0001.png", "c"}}, &error)) << error;
      ASSERT_TRUE(batch.AddFile((root_ / "later" / "b.png").string(), "new b", &error)) << error;
      if (commit) {
        fs::rename(root_ / "later", root_ / "gone");
        EXPECT_FALSE(batch.Commit(&error));
        EXPECT_NE(error.find("later/b.png"), std::string::npos) << error;
        fs::remove_all(root_ / "gone");
      }
    }
    EXPECT_EQ(Content(root_ / "a.png"), "old a") << commit;
    EXPECT_TRUE(fs::is_directory(root_ / "cuts")) << commit;
    EXPECT_TRUE(fs::is_empty(root_ / "cuts")) << commit;
    std::vector<std::string> expected = {"a.png", "cuts"};
    if (!commit) {
      expected.push_back("later");
    }
    EXPECT_EQ(Names(root_), expected) << commit;
  }
}

}  // namespace
}  // namespace mpr::series
