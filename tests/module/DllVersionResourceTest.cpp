// Reads the version resource of the libmpr.dll that this program imports.
#include "SystemHeaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModuleState.h"

namespace {
HMODULE LibraryModule() { return ::GetModuleHandleA("libmpr.dll"); }

// The whole version resource of the loaded libmpr.dll, read from its file.
class DllVersionResource : public ::testing::Test {
 protected:
  void SetUp() override {
    HMODULE hModule = LibraryModule();
    ASSERT_NE(hModule, nullptr);
    char szPath[MAX_PATH];
    const DWORD nLength = ::GetModuleFileNameA(hModule, szPath, MAX_PATH);
    ASSERT_GT(nLength, 0u);
    ASSERT_LT(nLength, static_cast<DWORD>(MAX_PATH));
    DWORD dwHandle = 0;
    const DWORD nSize = ::GetFileVersionInfoSizeA(szPath, &dwHandle);
    ASSERT_GT(nSize, 0u) << "no version resource in " << szPath;
    m_block.resize(nSize);
    ASSERT_TRUE(::GetFileVersionInfoA(szPath, 0, nSize, m_block.data()));
  }

  // The value at lpszSubBlock and its length (in bytes for binary values, in
  // characters for strings); null when absent.
  void* Query(const char* lpszSubBlock, UINT* pLength) {
    void* pValue = nullptr;
    *pLength = 0;
    if (!::VerQueryValueA(m_block.data(), lpszSubBlock, &pValue, pLength)) {
      return nullptr;
    }
    return pValue;
  }

  std::string QueryString(const std::string& strName) {
    UINT nLength = 0;
    const std::string strPath = "\\StringFileInfo\\080404b0\\" + strName;
    const char* pszValue = static_cast<const char*>(Query(strPath.c_str(), &nLength));
    return pszValue != nullptr ? std::string(pszValue) : std::string("<missing>");
  }

  std::vector<unsigned char> m_block;
};
}  // namespace

// File and product version 1.7.1.0, a DLL for 32-bit Windows.
TEST_F(DllVersionResource, FixedInfoIsVersion1710Dll) {
  UINT nLength = 0;
  const VS_FIXEDFILEINFO* pInfo = static_cast<const VS_FIXEDFILEINFO*>(Query("\\", &nLength));
  ASSERT_NE(pInfo, nullptr);
  ASSERT_GE(nLength, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(pInfo->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(pInfo->dwFileVersionMS, 0x00010007u);
  EXPECT_EQ(pInfo->dwFileVersionLS, 0x00010000u);
  EXPECT_EQ(pInfo->dwProductVersionMS, 0x00010007u);
  EXPECT_EQ(pInfo->dwProductVersionLS, 0x00010000u);
  EXPECT_EQ(pInfo->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(pInfo->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  // A debug build of the DLL says so; the test is built in the same configuration.
#ifdef NDEBUG
  EXPECT_EQ(pInfo->dwFileFlags & static_cast<DWORD>(VS_FF_DEBUG), 0u);
#else
  EXPECT_NE(pInfo->dwFileFlags & static_cast<DWORD>(VS_FF_DEBUG), 0u);
#endif
}

// One translation: Chinese (PRC) with Unicode strings.
TEST_F(DllVersionResource, TranslationIsChinesePrcUnicode) {
  UINT nLength = 0;
  const WORD* pTranslation = static_cast<const WORD*>(Query("\\VarFileInfo\\Translation", &nLength));
  ASSERT_NE(pTranslation, nullptr);
  ASSERT_EQ(nLength, 2 * sizeof(WORD));
  EXPECT_EQ(pTranslation[0], 0x0804);
  EXPECT_EQ(pTranslation[1], 1200);
}

// The version texts read "1, 7, 1, 0" and the names are the library's own.
TEST_F(DllVersionResource, StringsGiveVersionAndName) {
  EXPECT_EQ(QueryString("FileVersion"), "1, 7, 1, 0");
  EXPECT_EQ(QueryString("ProductVersion"), "1, 7, 1, 0");
  EXPECT_EQ(QueryString("OriginalFilename"), "libmpr.dll");
  EXPECT_EQ(QueryString("InternalName"), "libmpr");
  EXPECT_EQ(QueryString("ProductName"), "libmpr");
  for (const char* pszName : {"CompanyName", "FileDescription", "LegalCopyright"}) {
    EXPECT_NE(QueryString(pszName).find("libmpr"), std::string::npos) << pszName;
  }
}

// Loading the DLL put it into the platform's resource chain.
TEST(Dll, LoadedLibraryIsInTheResourceChain) {
  ASSERT_NE(LibraryModule(), nullptr);
  EXPECT_TRUE(MprIsModuleInResourceChain(LibraryModule()));
}
