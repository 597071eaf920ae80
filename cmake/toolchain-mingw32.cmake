# Cross build for 32-bit Windows on x86 with Debian's mingw-w64:
#   cmake -S . -B build-windows --toolchain cmake/toolchain-mingw32.cmake
# The posix thread model is preferred so that the whole C++ thread library is
# there, as it is with MSVC; its runtime DLLs are copied next to the binaries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MPR_MINGW_TRIPLET i686-w64-mingw32)
find_program(MPR_MINGW_CXX NAMES ${MPR_MINGW_TRIPLET}-g++-posix ${MPR_MINGW_TRIPLET}-g++ REQUIRED)
find_program(MPR_MINGW_CC NAMES ${MPR_MINGW_TRIPLET}-gcc-posix ${MPR_MINGW_TRIPLET}-gcc REQUIRED)
find_program(MPR_MINGW_WINDRES NAMES ${MPR_MINGW_TRIPLET}-windres REQUIRED)
set(CMAKE_CXX_COMPILER ${MPR_MINGW_CXX})
set(CMAKE_C_COMPILER ${MPR_MINGW_CC})
set(CMAKE_RC_COMPILER ${MPR_MINGW_WINDRES})

set(CMAKE_FIND_ROOT_PATH /usr/${MPR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine: quiet, and without the offer to install Mono and Gecko
# that a fresh prefix would make.
find_program(MPR_WINE NAMES wine)
if(MPR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${MPR_WINE})
else()
  # Without Wine the build still succeeds; the tests are listed when CTest
  # runs them (on Windows, say) instead of right after linking.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
