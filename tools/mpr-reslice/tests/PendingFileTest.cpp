#include "PendingFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace mprtool {
namespace {

namespace fs = std::filesystem;

class PendingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char acTemplate[] = "/tmp/mpr-pending-XXXXXX";
    ASSERT_NE(::mkdtemp(acTemplate), nullptr);
    m_folder = acTemplate;
  }
  void TearDown() override { fs::remove_all(m_folder); }

  int CountEntries() const {
    int nCount = 0;
    for (auto it = fs::directory_iterator(m_folder); it != fs::directory_iterator(); ++it) {
      ++nCount;
    }
    return nCount;
  }

  fs::path m_folder;
};

// Until Commit the final name does not exist; after it, it holds the data
// and nothing else is left in the folder.
TEST_F(PendingFileTest, AppearsOnlyOnCommit) {
  const std::string strFinal = (m_folder / "out.png").string();
  CPendingFile file;
  std::string strError;
  ASSERT_TRUE(file.Open(strFinal, &strError)) << strError;
  std::fputs("data", file.Stream());
  EXPECT_FALSE(fs::exists(strFinal));
  ASSERT_TRUE(file.Close(&strError)) << strError;
  EXPECT_FALSE(fs::exists(strFinal));
  ASSERT_TRUE(file.Commit(&strError)) << strError;
  std::ifstream in(strFinal);
  std::string strContent;
  in >> strContent;
  EXPECT_EQ(strContent, "data");
  EXPECT_EQ(CountEntries(), 1);
}

// A file that is dropped before Commit leaves nothing behind, and an
// existing file of that name is untouched.
TEST_F(PendingFileTest, DroppedFileLeavesNothing) {
  const std::string strFinal = (m_folder / "out.png").string();
  std::ofstream(strFinal) << "old";
  {
    CPendingFile file;
    std::string strError;
    ASSERT_TRUE(file.Open(strFinal, &strError)) << strError;
    std::fputs("new", file.Stream());
  }
  EXPECT_EQ(CountEntries(), 1);
  std::ifstream in(strFinal);
  std::string strContent;
  in >> strContent;
  EXPECT_EQ(strContent, "old");
}

// A missing folder is a reason, not a crash; Withdraw removes a committed file.
TEST_F(PendingFileTest, MissingFolderFailsAndWithdrawRemoves) {
  CPendingFile missing;
  std::string strError;
  EXPECT_FALSE(missing.Open((m_folder / "no" / "out.png").string(), &strError));
  EXPECT_NE(strError.find("no such file or directory"), std::string::npos) << strError;

  CPendingFile file;
  const std::string strFinal = (m_folder / "out.png").string();
  ASSERT_TRUE(file.Open(strFinal, &strError));
  ASSERT_TRUE(file.Close(&strError));
  ASSERT_TRUE(file.Commit(&strError));
  file.Withdraw();
  EXPECT_EQ(CountEntries(), 0);
}

}  // namespace
}  // namespace mprtool
