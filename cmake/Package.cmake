# The release package of the Windows build (scripts/package):
# vivudo_raz-<version>-win32.zip with the DLL, the reference child, the log
# reader, the public headers (include/, with game_plugin.proto), the child
# protocol (docs/protocol.md) and SHA256SUMS; beside it the DLL's debug
# symbols, vivudo_raz.dll.debug. The DLL itself is stripped and names that
# file in its .gnu_debuglink section with its CRC, so a debugger or
# addr2line given both symbolises a client's crash dump.
if(NOT WIN32)
  return()
endif()

# Debug information for the code that makes up the DLL: it goes to the
# separate file, not into the shipped DLL.
foreach(_target vivudo_raz vivudo_core vivudo_common vivudo_log vivudo_platform)
  target_compile_options(${_target} PRIVATE -g)
endforeach()
# (src/CMakeLists.txt splits them off after the link.)
# The tools ship stripped.
foreach(_target DuzedEreze log_reader reference_host)
  target_link_options(${_target} PRIVATE -s)
endforeach()

install(FILES $<TARGET_FILE:vivudo_raz> $<TARGET_FILE:DuzedEreze> $<TARGET_FILE:log_reader>
        DESTINATION . COMPONENT kit)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION include COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/docs/protocol.md DESTINATION docs COMPONENT kit)
# Last: the checksums of everything installed before it.
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteSha256Sums.cmake COMPONENT kit)

# cpack packs what is built (scripts/package builds the kit first); it
# does not build the whole tree, tests and all, through "install".
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vivudo_raz)
set(CPACK_PACKAGE_VENDOR vivudo_raz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vivudo_raz-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Only the kit: nothing that another part of the build may install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vivudo_raz;kit;/")
# The debug symbols go beside the archive, never into it.
set(CPACK_VIVUDO_DEBUG_FILE ${CMAKE_BINARY_DIR}/bin/vivudo_raz.dll.debug)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CopyDebugSymbols.cmake)
include(CPack)
