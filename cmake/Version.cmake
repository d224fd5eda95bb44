# One version for the whole project: project(VERSION) in the top
# CMakeLists.txt. Code reads it from vivudo_version.h (target
# vivudo_version); every Windows binary we ship carries it in a version
# resource (vivudo_version_resource).
configure_file(${CMAKE_CURRENT_LIST_DIR}/vivudo_version.h.in
               ${CMAKE_BINARY_DIR}/generated/vivudo_version.h @ONLY)
add_library(vivudo_version INTERFACE)
target_include_directories(vivudo_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

# vivudo_version_resource(<target> <file name> "<description>"): a
# VERSIONINFO resource (windres) in the Windows build; nothing natively.
function(vivudo_version_resource target file_name description)
  if(NOT WIN32)
    return()
  endif()
  set(VIVUDO_RC_FILENAME ${file_name})
  set(VIVUDO_RC_DESCRIPTION ${description})
  get_filename_component(VIVUDO_RC_INTERNAL ${file_name} NAME_WE)
  if(file_name MATCHES "\\.dll$")
    set(VIVUDO_RC_FILETYPE VFT_DLL)
  else()
    set(VIVUDO_RC_FILETYPE VFT_APP)
  endif()
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()
