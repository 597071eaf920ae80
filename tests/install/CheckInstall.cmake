# Puts libmpr under a scratch prefix that no loader path names, then runs what
# a user runs there: the installed tool, and consumers built through
# find_package(mpr) and through pkg-config. Nothing is added to the
# environment of the programs (LD_LIBRARY_PATH is even removed) and no rpath
# is added to their link lines: the install has to carry what they need.
#
# MODE=install: cmake --install into WORK_DIR/prefix, and the prefix moved
#               afterwards, to show that it is relocatable.
# MODE=deb:     cpack -G DEB, dpkg -x into WORK_DIR/root, prefix root/usr.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# Runs an installed or consumer program with the loader left to itself.
function(run_bare)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ARGN})
  set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "deb")
  run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/deb)
  file(GLOB debs ${WORK_DIR}/deb/*.deb)
  list(LENGTH debs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb, found: ${debs}")
  endif()
  run(dpkg-deb -f ${debs} Depends)
  set(depends "${last_output}")
  message(STATUS "Depends: ${depends}")
  set(needed libc6 libstdc\\+\\+6 libgcc-s1)
  if(TOOL)
    list(APPEND needed libgdcm libpng16)
  endif()
  foreach(package IN LISTS needed)
    if(NOT depends MATCHES "(^|, )${package}")
      message(FATAL_ERROR "the package does not depend on ${package}: ${depends}")
    endif()
  endforeach()
  run(dpkg -x ${debs} ${WORK_DIR}/root)
  set(prefix ${WORK_DIR}/root/usr)
else()
  set(prefix ${WORK_DIR}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
endif()

# Exactly the public headers: those of libmpr, the platform layer and the
# image-matrix stand-in (each target's include/mpr) and the reformat
# library's, none of the internal ones beside the sources.
set(expected_headers "")
foreach(dir include platform/include metamatrix/include)
  file(GLOB headers RELATIVE ${SOURCE_DIR}/${dir}/mpr ${SOURCE_DIR}/${dir}/mpr/*.h)
  list(APPEND expected_headers ${headers})
endforeach()
file(GLOB reformat_headers RELATIVE ${SOURCE_DIR}/reformat/include/mpr ${SOURCE_DIR}/reformat/include/mpr/reformat/*.h)
list(APPEND expected_headers ${reformat_headers})
file(GLOB_RECURSE installed_headers RELATIVE ${prefix}/include/mpr ${prefix}/include/mpr/*)
list(SORT expected_headers)
list(SORT installed_headers)
foreach(header MPRAPI.h line.h LineWalk.h Platform.h MetaMatrix.h reformat/Reformat.h reformat/Section.h reformat/Export.h)
  list(FIND expected_headers ${header} found)
  if(found EQUAL -1)
    message(FATAL_ERROR "header ${header} is not among the public headers of the source tree")
  endif()
endforeach()
if(NOT installed_headers STREQUAL expected_headers)
  message(FATAL_ERROR "the headers under ${prefix}/include/mpr are not the public ones:\n"
                      "installed: ${installed_headers}\nexpected: ${expected_headers}")
endif()

if(TOOL)
  run_bare(${prefix}/bin/mpr-reslice -o ${WORK_DIR}/tool.png)
  if(NOT EXISTS ${WORK_DIR}/tool.png)
    message(FATAL_ERROR "the installed mpr-reslice wrote no section")
  endif()
endif()

set(consumer_source ${SOURCE_DIR}/tests/install/consumer)
set(programs reslice_example own_assert line_path)

run(${CMAKE_COMMAND} -S ${consumer_source} -B ${WORK_DIR}/cmake-consumer -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-consumer)
run_bare(${WORK_DIR}/cmake-consumer/reslice_example ${WORK_DIR}/from-cmake.pgm)
run_bare(${WORK_DIR}/cmake-consumer/own_assert)
run_bare(${WORK_DIR}/cmake-consumer/line_path)

file(GLOB_RECURSE pc_files ${prefix}/*/mpr.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
function(pkg_config out)
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} ${PKG_CONFIG} ${ARGN} mpr)
  string(STRIP "${last_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
pkg_config(all_flags --cflags --libs)
pkg_config(lib_flags --libs)

set(warnings -Wall -Wextra -Werror)
run(${CXX} -std=c++17 ${warnings} ${SOURCE_DIR}/examples/reslice_example.cpp ${all_flags}
    -o ${WORK_DIR}/pc_example)
run_bare(${WORK_DIR}/pc_example ${WORK_DIR}/from-pkgconfig.pgm)
run(${CXX} -std=c++17 ${warnings} ${consumer_source}/LinePath.cpp ${all_flags} -o ${WORK_DIR}/pc_line_path)
run_bare(${WORK_DIR}/pc_line_path)
# <mpr/MPRAPI.h> with include/ alone on the path, and the flat spelling with
# include/mpr alone.
run(${CXX} -std=c++17 ${warnings} ${consumer_source}/OwnAssert.cpp -I${prefix}/include ${lib_flags}
    -o ${WORK_DIR}/pc_own_assert)
run_bare(${WORK_DIR}/pc_own_assert)
run(${CXX} -std=c++17 ${warnings} ${SOURCE_DIR}/tests/install/FlatInclude.cpp -I${prefix}/include/mpr
    ${lib_flags} -o ${WORK_DIR}/pc_flat)
run_bare(${WORK_DIR}/pc_flat)

file(READ ${WORK_DIR}/from-cmake.pgm a HEX)
file(READ ${WORK_DIR}/from-pkgconfig.pgm b HEX)
if(NOT a STREQUAL b OR a STREQUAL "")
  message(FATAL_ERROR "the two installed builds wrote different sections")
endif()

# The reformat library on its own: mpr::reformat through find_package, and
# its own pkg-config file, each building a program that makes one section.
file(WRITE ${WORK_DIR}/reformat_consumer.cpp [=[
#include <cstdio>
#include <vector>
#include <mpr/reformat/Reformat.h>
int main() {
  std::vector<unsigned short> block(16 * 16 * 4, 100);
  const auto stack = mpr::reformat::StackView::Block(mpr::reformat::PixelType::UInt16, block.data(), 16, 16, 4,
                                                     1.0, 1.0, 2.0);
  const mpr::reformat::Point2 line[] = {{1.0, 1.0}, {14.0, 12.0}};
  mpr::reformat::SectionResult section;
  const mpr::reformat::Status status = mpr::reformat::Section(stack, {line, 2}, {}, &section);
  if (!status.ok() || section.image.width < 2 || section.image.height != 7) {
    std::fprintf(stderr, "section failed: %s\n", status.message);
    return 1;
  }
  return 0;
}
]=])
file(WRITE ${WORK_DIR}/reformat_consumer/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(reformat_consumer LANGUAGES CXX)
find_package(mpr 1.0 REQUIRED)
add_executable(reformat_consumer ../reformat_consumer.cpp)
target_compile_features(reformat_consumer PRIVATE cxx_std_17)
target_link_libraries(reformat_consumer PRIVATE mpr::reformat)
]=])
run(${CMAKE_COMMAND} -S ${WORK_DIR}/reformat_consumer -B ${WORK_DIR}/reformat_consumer/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/reformat_consumer/build)
run_bare(${WORK_DIR}/reformat_consumer/build/reformat_consumer)

run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} ${PKG_CONFIG} --cflags --libs mpr-reformat)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++17 ${WORK_DIR}/reformat_consumer.cpp ${flags} -o ${WORK_DIR}/pc_reformat)
run_bare(${WORK_DIR}/pc_reformat)

if(MODE STREQUAL "install" AND TOOL)
  # The prefix moved as a whole: the tool and the libraries it loads find each
  # other through paths relative to themselves.
  file(RENAME ${prefix} ${WORK_DIR}/moved)
  run_bare(${WORK_DIR}/moved/bin/mpr-reslice -o ${WORK_DIR}/tool-moved.png)
  file(READ ${WORK_DIR}/tool.png a HEX)
  file(READ ${WORK_DIR}/tool-moved.png b HEX)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "the moved tool wrote a different section")
  endif()
endif()
