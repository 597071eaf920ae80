# cmake --install: headers under include/mpr, the libraries, a CMake package
# (find_package(mpr) -> mpr::mpr, mpr::reformat) and pkg-config files.
#
# The headers are the targets' file sets: the source tree's include/mpr
# (libmpr, the platform layer, the image-matrix stand-in) and
# reformat/include/mpr/reformat, installed as they lie. Both packages put
# include/ and include/mpr on the path: new code writes
# #include <mpr/MPRAPI.h>, code written against the flat layout keeps
# #include "MPRAPI.h". A project that takes libmpr in with add_subdirectory
# gets the same two paths from the source tree.
include(CMakePackageConfigHelpers)

set(MPR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/mpr)
set(MPR_INSTALL_TARGETS mpr mprplatform mpr_reformat)
if(TARGET metamatrix)
  list(APPEND MPR_INSTALL_TARGETS metamatrix)
endif()

if(NOT WIN32 AND NOT APPLE)
  # libmpr needs its sibling libraries wherever the prefix ends up.
  set_target_properties(${MPR_INSTALL_TARGETS} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

# Code built for 32-bit x86 that includes the headers must use SSE2
# arithmetic, as the library does: the inline parts of line.h give the
# library's bits only then, and line.h refuses x87 arithmetic.
set(MPR_CONSUMER_FLAGS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SIZEOF_VOID_P EQUAL 4
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86|AMD64|x86_64)$")
  set(MPR_CONSUMER_FLAGS -msse2 -mfpmath=sse)
endif()

if(MPR_CONSUMER_FLAGS)
  target_compile_options(mprplatform INTERFACE ${MPR_CONSUMER_FLAGS})
endif()

install(TARGETS ${MPR_INSTALL_TARGETS} EXPORT mprTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT mprTargets NAMESPACE mpr:: DESTINATION ${MPR_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mprConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/mprConfig.cmake INSTALL_DESTINATION ${MPR_INSTALL_CMAKEDIR}
                              PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/mprConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mprConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/mprConfigVersion.cmake
        DESTINATION ${MPR_INSTALL_CMAKEDIR})

set(MPR_PC_TARGETS ${MPR_INSTALL_TARGETS})
list(REMOVE_ITEM MPR_PC_TARGETS mpr_reformat)
list(TRANSFORM MPR_PC_TARGETS PREPEND "-l" OUTPUT_VARIABLE MPR_PC_LIBS)
list(JOIN MPR_PC_LIBS " " MPR_PC_LIBS)
set(MPR_PC_CFLAGS "-I\${includedir}" "-I\${includedir}/mpr" ${MPR_CONSUMER_FLAGS})
list(JOIN MPR_PC_CFLAGS " " MPR_PC_CFLAGS)
# A program linked through pkg-config finds the libraries where the .pc file
# found them, without LD_LIBRARY_PATH.
set(MPR_PC_RPATH "")
if(NOT WIN32 AND NOT APPLE)
  set(MPR_PC_RPATH "-Wl,-rpath,\${libdir} ")
endif()
file(RELATIVE_PATH MPR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MPR_PC_TO_PREFIX "${MPR_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/mpr.pc.in ${CMAKE_CURRENT_BINARY_DIR}/mpr.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mpr.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The reformat library stands alone: its own pkg-config file, headers
# included as <mpr/reformat/...>.
configure_file(${CMAKE_CURRENT_LIST_DIR}/mpr-reformat.pc.in ${CMAKE_CURRENT_BINARY_DIR}/mpr-reformat.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mpr-reformat.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
