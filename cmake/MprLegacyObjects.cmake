# mpr_add_legacy_objects(TARGET source...): one subsystem of the legacy
# library, compiled once as an object library. libmpr is linked from these
# objects (module/), and so are the tests, which reach internals that libmpr
# does not export. The subsystem's own folder is a private include path: its
# headers are not part of the library's interface.
function(mpr_add_legacy_objects target)
  add_library(${target} OBJECT ${ARGN})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${target} PUBLIC MPR_BUILDING_LIBRARY)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC mprplatform metamatrix)
  mpr_set_compile_options(${target})
endfunction()
