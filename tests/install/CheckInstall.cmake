# Installs the build into a scratch prefix, then builds and runs the example
# against it twice: through find_package(mpr) and through pkg-config.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(header MPRAPI.h line.h Platform.h reformat/Reformat.h reformat/Section.h reformat/Export.h)
  if(NOT EXISTS ${prefix}/include/mpr/${header})
    message(FATAL_ERROR "header ${header} not installed")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/consumer -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/reslice_example ${WORK_DIR}/from-cmake.pgm)

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(${PKG_CONFIG} --cflags --libs mpr)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++17 ${SOURCE_DIR}/examples/reslice_example.cpp ${flags} -Wl,-rpath,${prefix}/lib
    -o ${WORK_DIR}/pc_example)
run(${WORK_DIR}/pc_example ${WORK_DIR}/from-pkgconfig.pgm)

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
run(${WORK_DIR}/reformat_consumer/build/reformat_consumer)

run(${PKG_CONFIG} --cflags --libs mpr-reformat)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++17 ${WORK_DIR}/reformat_consumer.cpp ${flags} -Wl,-rpath,${prefix}/lib -o ${WORK_DIR}/pc_reformat)
run(${WORK_DIR}/pc_reformat)
