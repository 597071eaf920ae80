# The fuzz harnesses: name, harness function and sources. Included by the
# libFuzzer build (fuzz/) and by the test that replays the corpora (tests/fuzz/).
set(MPR_FUZZ_HARNESSES rebuild matrix curve reformat plane)
# The command-line tool is built on the host only (it reads DICOM with the
# host's GDCM), not for Windows.
if(NOT WIN32)
  list(APPEND MPR_FUZZ_HARNESSES series multipart)
endif()
set(MPR_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(MPR_FUZZ_TOOL_DIR ${MPR_FUZZ_DIR}/../tools/mpr-reslice)
# The plain forms the test suite checks the fast reslices against.
set(MPR_FUZZ_PLAIN_DIR ${MPR_FUZZ_DIR}/../tests/speed)

set(MPR_FUZZ_FUNCTION_rebuild RebuildHarness)
set(MPR_FUZZ_SOURCES_rebuild ${MPR_FUZZ_DIR}/RebuildHarness.cpp)
set(MPR_FUZZ_FUNCTION_matrix MatrixHarness)
set(MPR_FUZZ_SOURCES_matrix ${MPR_FUZZ_DIR}/MatrixHarness.cpp)
set(MPR_FUZZ_FUNCTION_curve CurveHarness)
set(MPR_FUZZ_SOURCES_curve ${MPR_FUZZ_DIR}/CurveHarness.cpp)
# The reformat harness links the reformat library as well as libmpr's objects.
set(MPR_FUZZ_FUNCTION_reformat ReformatHarness)
set(MPR_FUZZ_SOURCES_reformat ${MPR_FUZZ_DIR}/ReformatHarness.cpp)
set(MPR_FUZZ_LIBRARIES_reformat mpr_reformat)
set(MPR_FUZZ_FUNCTION_plane PlaneHarness)
set(MPR_FUZZ_SOURCES_plane ${MPR_FUZZ_DIR}/PlaneHarness.cpp)
set(MPR_FUZZ_LIBRARIES_plane mpr_reformat)
# The series library (linked: mpr::series) and the tool's code that handles
# what it reads and is told, without the file reading itself (GDCM) and the
# writers (libpng).
set(MPR_FUZZ_FUNCTION_series SeriesHarness)
set(MPR_FUZZ_SOURCES_series ${MPR_FUZZ_DIR}/SeriesHarness.cpp ${MPR_FUZZ_TOOL_DIR}/Options.cpp
                            ${MPR_FUZZ_TOOL_DIR}/ReformatOptions.cpp
                            ${MPR_FUZZ_TOOL_DIR}/Section.cpp ${MPR_FUZZ_DIR}/../series/src/SliceWire.cpp)
set(MPR_FUZZ_LIBRARIES_series mpr::series)
# With GDCM, the multi-frame reading too, on files the harness writes
# with GDCM (well formed, so that GDCM's own parsing is not what is fuzzed).
set(MPR_FUZZ_DEFINITIONS_series)
if(TARGET mpr_series_gdcm)
  list(APPEND MPR_FUZZ_SOURCES_series ${MPR_FUZZ_DIR}/../tests/series/GdcmBuilding.cpp)
  list(APPEND MPR_FUZZ_LIBRARIES_series mpr::series_gdcm gdcmMSFF)
  set(MPR_FUZZ_DEFINITIONS_series MPR_FUZZ_GDCM)
endif()
# The multipart reader of DICOMweb answers, plain C++ compiled in as it is.
set(MPR_FUZZ_FUNCTION_multipart MultipartHarness)
set(MPR_FUZZ_SOURCES_multipart ${MPR_FUZZ_DIR}/MultipartHarness.cpp ${MPR_FUZZ_DIR}/../series/src/MultipartReader.cpp)
set(MPR_FUZZ_SERIES_INCLUDE_DIR ${MPR_FUZZ_DIR}/../tests/series ${MPR_FUZZ_DIR}/../series/src)

# Raw bytes into the file readers: DICOM from memory (GDCM), NIfTI through a
# private temporary file (libnifti).
if(TARGET mpr_series_gdcm)
  list(APPEND MPR_FUZZ_HARNESSES dicom)
  set(MPR_FUZZ_FUNCTION_dicom DicomBytesHarness)
  set(MPR_FUZZ_SOURCES_dicom ${MPR_FUZZ_DIR}/DicomBytesHarness.cpp)
  set(MPR_FUZZ_LIBRARIES_dicom mpr::series_gdcm)
  set(MPR_FUZZ_DEFINITIONS_dicom MPR_FUZZ_DICOM_HARNESS)
endif()
if(TARGET mpr_series_nifti)
  list(APPEND MPR_FUZZ_HARNESSES nifti)
  set(MPR_FUZZ_FUNCTION_nifti NiftiBytesHarness)
  set(MPR_FUZZ_SOURCES_nifti ${MPR_FUZZ_DIR}/NiftiBytesHarness.cpp)
  set(MPR_FUZZ_LIBRARIES_nifti mpr::series_nifti)
  set(MPR_FUZZ_DEFINITIONS_nifti MPR_FUZZ_NIFTI_HARNESS)
endif()

set(MPR_FUZZ_HARNESS_SOURCES)
set(MPR_FUZZ_HARNESS_LIBRARIES)
set(MPR_FUZZ_HARNESS_DEFINITIONS)
foreach(name IN LISTS MPR_FUZZ_HARNESSES)
  list(APPEND MPR_FUZZ_HARNESS_SOURCES ${MPR_FUZZ_SOURCES_${name}})
  list(APPEND MPR_FUZZ_HARNESS_LIBRARIES ${MPR_FUZZ_LIBRARIES_${name}})
  list(APPEND MPR_FUZZ_HARNESS_DEFINITIONS ${MPR_FUZZ_DEFINITIONS_${name}})
endforeach()
