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
foreach(header MPRAPI.h line.h Platform.h)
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
