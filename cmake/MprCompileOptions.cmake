# Warnings, floating-point reproducibility and sanitizers for every target.

if(MPR_BUILD_FUZZERS AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "MPR_BUILD_FUZZERS needs clang and libFuzzer: configure with CC=clang CXX=clang++")
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Results are defined to the bit: no fused multiply-add, and SSE2 rather
  # than x87 arithmetic where the target is 32-bit x86.
  add_compile_options(-ffp-contract=off)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86|AMD64|x86_64)$")
    add_compile_options(-msse2 -mfpmath=sse)
  endif()
  if(MPR_BUILD_FUZZERS)
    # Every object is instrumented for coverage and checked by the sanitizers;
    # only the harness executables link libFuzzer's driver (fuzz/).
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  if(MPR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  endif()
elseif(MSVC)
  add_compile_options(/fp:precise /arch:SSE2 /utf-8)
  # C4251: CMPR is exported member by member and holds its lists by value;
  # their header-only templates are compiled into each caller and need no
  # export of their own.
  add_compile_options(/wd4251)
endif()

function(mpr_set_compile_options target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${MPR_WERROR}>:-Werror>)
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${MPR_WERROR}>:/WX>)
  endif()
endfunction()
