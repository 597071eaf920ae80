# MPR_BUILD_PYTHON: the Python module mpr, on by default when pybind11 and a
# Python with its development files are found.
#
# The module is for Debian's /usr/bin/python3 (where python3-numpy lives),
# not for whatever python3 comes first on PATH; -DPython3_EXECUTABLE=...
# picks another one.
if(NOT CMAKE_CROSSCOMPILING AND NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the module mpr is built for")
endif()

set(MPR_PYTHON_FOUND OFF)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 3.8 QUIET COMPONENTS Interpreter Development.Module)
  if(Python3_FOUND)
    # After Python3, so that pybind11 builds for that interpreter.
    find_package(pybind11 2.6 QUIET CONFIG)
  endif()
  if(Python3_FOUND AND pybind11_FOUND)
    set(MPR_PYTHON_FOUND ON)
  endif()
endif()

# Not by default in a fuzzing build: an instrumented module loads into no
# ordinary interpreter.
set(MPR_PYTHON_DEFAULT ${MPR_PYTHON_FOUND})
if(MPR_BUILD_FUZZERS)
  set(MPR_PYTHON_DEFAULT OFF)
endif()
option(MPR_BUILD_PYTHON "Build the Python module mpr (pybind11, Python 3 development files)" ${MPR_PYTHON_DEFAULT})
if(MPR_BUILD_PYTHON AND NOT MPR_PYTHON_FOUND)
  message(FATAL_ERROR "MPR_BUILD_PYTHON needs pybind11 and Python 3 with its development files (Debian: "
                      "apt-get install pybind11-dev python3-dev python3-numpy); configure with "
                      "-DMPR_BUILD_PYTHON=OFF to build without the module")
endif()
