# cmake --install: headers under include/mpr, the libraries, a CMake package
# (find_package(mpr) -> mpr::mpr, mpr::reformat) and a pkg-config file.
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

install(TARGETS ${MPR_INSTALL_TARGETS} EXPORT mprTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${MPR_PUBLIC_HEADERS} ${MPR_PLATFORM_HEADERS} ${MPR_MATRIX_HEADERS}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mpr)
install(FILES ${MPR_REFORMAT_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mpr/reformat)
install(EXPORT mprTargets NAMESPACE mpr:: DESTINATION ${MPR_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mprConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/mprConfig.cmake INSTALL_DESTINATION ${MPR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/mprConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mprConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/mprConfigVersion.cmake
        DESTINATION ${MPR_INSTALL_CMAKEDIR})

set(MPR_PC_TARGETS ${MPR_INSTALL_TARGETS})
list(REMOVE_ITEM MPR_PC_TARGETS mpr_reformat)
list(TRANSFORM MPR_PC_TARGETS PREPEND "-l" OUTPUT_VARIABLE MPR_PC_LIBS)
list(JOIN MPR_PC_LIBS " " MPR_PC_LIBS)
file(RELATIVE_PATH MPR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/mpr.pc.in ${CMAKE_CURRENT_BINARY_DIR}/mpr.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mpr.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The reformat library stands alone: its own pkg-config file, headers
# included as <mpr/reformat/...>.
configure_file(${CMAKE_CURRENT_LIST_DIR}/mpr-reformat.pc.in ${CMAKE_CURRENT_BINARY_DIR}/mpr-reformat.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mpr-reformat.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
