# libmpr as a subproject builds the library alone, and a plain configure
# without GDCM leaves the tool out with a word instead of failing.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}${err}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/subproject -B ${WORK_DIR}/parent -DMPR_SOURCE_DIR=${SOURCE_DIR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/parent --parallel 2)
run(${WORK_DIR}/parent/line_path)
run(${WORK_DIR}/parent/flat_include)

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/no-gdcm -DCMAKE_CXX_COMPILER=${CXX} -DMPR_BUILD_TESTS=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_GDCM=ON)
if(NOT last_output MATCHES "mpr-reslice left out")
  message(FATAL_ERROR "a configure without GDCM did not say that it left mpr-reslice out:\n${last_output}")
endif()
run(${CMAKE_COMMAND} --build ${WORK_DIR}/no-gdcm --target mpr --parallel 2)
