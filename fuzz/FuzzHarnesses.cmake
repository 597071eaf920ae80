# The fuzz harnesses: name, harness function and sources. Included by the
# libFuzzer build (fuzz/) and by the test that replays the corpora (tests/fuzz/).
set(MPR_FUZZ_HARNESSES rebuild matrix curve)
set(MPR_FUZZ_FUNCTION_rebuild RebuildHarness)
set(MPR_FUZZ_FUNCTION_matrix MatrixHarness)
set(MPR_FUZZ_FUNCTION_curve CurveHarness)
set(MPR_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(MPR_FUZZ_HARNESS_SOURCES ${MPR_FUZZ_DIR}/RebuildHarness.cpp ${MPR_FUZZ_DIR}/MatrixHarness.cpp
                             ${MPR_FUZZ_DIR}/CurveHarness.cpp)
