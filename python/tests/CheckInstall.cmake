# Installs the build into a scratch prefix and imports mpr from there alone:
# the package lands in the site-packages folder and finds libmpr through its
# run path, without the build tree; then runs the installed tests there, from
# a folder outside the source and build trees.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} RESULT_VARIABLE rc
                OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed:\n${err}")
endif()

set(ENV{PYTHONPATH} ${prefix}/${PACKAGE_DIR})
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
execute_process(
  COMMAND ${PYTHON} -c [=[
import os, sys
import numpy as np
import mpr
from mpr import legacy
assert mpr.__file__.startswith(sys.argv[1]), mpr.__file__
stack = np.arange(5 * 8 * 9, dtype=np.int16).reshape(5, 8, 9)
image = legacy.line_mpr16(stack, (0, 0), (8, 7), 1.0, 1.0)
assert image.shape == (5, 11) and image.dtype == np.int16, image.shape
phantom = mpr.head_phantom(size=32, slices=4)
section = mpr.section(phantom.volume, [[0, 5], [31, 20]], pixel_spacing=phantom.pixel_spacing)
assert section.image.dtype == np.int16 and section.image.size > 0
for stub in ("__init__.pyi", "legacy.pyi", "py.typed"):
    assert os.path.exists(os.path.join(os.path.dirname(mpr.__file__), stub)), stub
]=] ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed package does not work:\n${out}\n${err}")
endif()

execute_process(
  COMMAND ${PYTHON} -m pytest -q -p no:cacheprovider -rs ${prefix}/share/libmpr/python/tests
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed tests fail:\n${out}\n${err}")
endif()
message(STATUS "${out}")
