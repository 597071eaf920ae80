# Makes the Windows zip with cpack, unpacks it, checks that it holds what a
# Windows developer needs, and builds the consumers against the unpacked tree
# with the same cross toolchain; they run under the emulator (Wine) with the
# zip's DLLs copied beside them, as a Windows program is deployed.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
string(REPLACE "|" ";" emulator "${EMULATOR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

run(${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/zip)
file(GLOB zips ${WORK_DIR}/zip/*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zip, found: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${WORK_DIR}/unpacked
                RESULT_VARIABLE rc)
file(GLOB top ${WORK_DIR}/unpacked/*)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${top}")
  message(FATAL_ERROR "the zip did not unpack into one folder: ${top}")
endif()

foreach(file bin/libmpr.dll bin/libmprplatform.dll bin/libmetamatrix.dll bin/libstdc++-6.dll
             bin/libwinpthread-1.dll lib/libmpr.dll.a lib/libmprplatform.dll.a lib/libmetamatrix.dll.a
             include/mpr/MPRAPI.h include/mpr/line.h lib/cmake/mpr/mprConfig.cmake README-windows.txt LICENSE)
  if(NOT EXISTS ${top}/${file})
    message(FATAL_ERROR "the zip has no ${file}")
  endif()
endforeach()
file(GLOB gcc_runtime ${top}/bin/libgcc_s_*.dll)
if(NOT gcc_runtime)
  message(FATAL_ERROR "the zip has no libgcc_s DLL")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer --toolchain ${TOOLCHAIN}
    -Dmpr_DIR=${top}/lib/cmake/mpr -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${emulator} ${WORK_DIR}/consumer/reslice_example.exe ${WORK_DIR}/section.pgm)
run(${emulator} ${WORK_DIR}/consumer/own_assert.exe)
run(${emulator} ${WORK_DIR}/consumer/line_path.exe)
if(NOT EXISTS ${WORK_DIR}/section.pgm)
  message(FATAL_ERROR "the example wrote no section under the emulator")
endif()
