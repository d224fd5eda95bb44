# CPack post-build step: the DLL's debug symbols beside the archive.
file(COPY "${CPACK_VIVUDO_DEBUG_FILE}" DESTINATION "${CPACK_PACKAGE_DIRECTORY}")
message(STATUS "Debug symbols: ${CPACK_PACKAGE_DIRECTORY}/vivudo_raz.dll.debug")
