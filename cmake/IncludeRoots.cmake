# Each library of the module exports only its own folder. Sources include
# root-relative ("Common/platform/event.h"), so a library's PUBLIC include
# folder is a root of its own in the build tree holding nothing but a link
# to its folder under that name:
#   build/<preset>/include/vivudo_platform/Common/platform -> <source>/Common/platform
# A layer then reaches only the folders of the libraries it links: a header
# of a higher layer does not compile below it. The tests and the tools are
# the top layer and see the whole tree.

# vivudo_include_root(<target> <folder>...): folders relative to the source root.
function(vivudo_include_root target)
  set(_root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(_folder IN LISTS ARGN)
    set(_link ${_root}/${_folder})
    get_filename_component(_parent ${_link} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    # Made afresh each time: the source tree may have moved.
    file(REMOVE ${_link})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_folder} ${_link} SYMBOLIC)
  endforeach()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${_root})
  else()
    target_include_directories(${target} PUBLIC ${_root})
  endif()
endfunction()
