# mpr_add_legacy_objects(TARGET source...): one subsystem of the legacy
# library, compiled once as an object library. libmpr is linked from these
# objects (module/), and so are the tests, which reach internals that libmpr
# does not export. The subsystem's folder holds its internal headers: they
# reach the folders above it, and the tests, through the target (linking it
# puts the folder on their path), never through a path written in an include.
# The sources include libmpr's public headers flat ("MPRAPI.h"), as the
# viewer's code does.
function(mpr_add_legacy_objects target)
  add_library(${target} OBJECT ${ARGN})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${target} PUBLIC MPR_BUILDING_LIBRARY)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include/mpr)
  target_link_libraries(${target} PUBLIC mprplatform metamatrix)
  mpr_set_compile_options(${target})
endfunction()
