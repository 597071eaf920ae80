# The DLLs of the GCC runtime that mingw-w64 binaries load: copied next to the
# built binaries so that they start from the build folder (under Wine too),
# and installed beside libmpr.dll. One shared C++ runtime for every module, as
# MSVC's /MD gives, lets memory and exceptions cross DLL boundaries.
set(MPR_MINGW_RUNTIME_DLLS "")
foreach(dll IN ITEMS libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The compiler echoes the bare name back when it has no such file.
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(path "${path}" REALPATH)
    list(APPEND MPR_MINGW_RUNTIME_DLLS "${path}")
  endif()
endforeach()

if(MPR_MINGW_RUNTIME_DLLS)
  file(COPY ${MPR_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  install(FILES ${MPR_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
