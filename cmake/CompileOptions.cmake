# Warnings as errors on both compilers, sanitizers for the native presets,
# and a fully static runtime for the Windows DLL.
add_library(vivudo_options INTERFACE)
target_compile_options(vivudo_options INTERFACE -Wall -Wextra -Werror)

if(WIN32)
  # C99 printf semantics (vsnprintf returns the full length, %lld, %zu)
  # on every Windows runtime, so log statements behave as natively.
  target_compile_definitions(vivudo_options INTERFACE
    __USE_MINGW_ANSI_STDIO=1 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
    _WIN32_WINNT=0x0601)
  # libgcc, libstdc++ and winpthread linked in: the DLL imports system DLLs only.
  target_link_options(vivudo_options INTERFACE -static)
endif()

if(VIVUDO_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "Sanitizers are for the native presets only")
  endif()
  string(REPLACE ";" "," _san "${VIVUDO_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_san})
endif()

# Generated or third-party sources are compiled without our warning set.
function(vivudo_quiet_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()
