# Installed dependencies (never vendored): see scripts/setup.
find_package(Threads REQUIRED)

# Header-only libraries: nlohmann json, {fmt} in header-only mode, and the
# tools' command-line parser CLI11. The cross build gets a folder holding
# just these header trees, never /usr/include itself.
set(VIVUDO_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header_only)
file(MAKE_DIRECTORY ${VIVUDO_HEADER_ONLY_DIR})
foreach(_tree nlohmann fmt CLI)
  if(NOT EXISTS /usr/include/${_tree})
    message(FATAL_ERROR "/usr/include/${_tree} is missing: run scripts/setup")
  endif()
  if(NOT EXISTS ${VIVUDO_HEADER_ONLY_DIR}/${_tree})
    file(CREATE_LINK /usr/include/${_tree} ${VIVUDO_HEADER_ONLY_DIR}/${_tree} SYMBOLIC)
  endif()
endforeach()
add_library(vivudo_header_only INTERFACE)
target_include_directories(vivudo_header_only SYSTEM INTERFACE ${VIVUDO_HEADER_ONLY_DIR})
target_compile_definitions(vivudo_header_only INTERFACE FMT_HEADER_ONLY=1)

# protobuf: the native runtime from Debian, the cross one from the cache prefix.
# The generator is always the native protoc of the same version.
find_program(VIVUDO_PROTOC protoc PATHS /usr/bin NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(CMAKE_CROSSCOMPILING)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(protobuf CONFIG REQUIRED)
  find_library(SECP256K1_LIBRARY NAMES libsecp256k1.a secp256k1 REQUIRED)
  find_path(SECP256K1_INCLUDE_DIR secp256k1_ecdh.h REQUIRED)
  find_package(ZLIB REQUIRED)
else()
  find_package(Protobuf REQUIRED)
  find_library(SECP256K1_LIBRARY NAMES secp256k1 REQUIRED)
  find_path(SECP256K1_INCLUDE_DIR secp256k1_ecdh.h REQUIRED)
  find_package(ZLIB REQUIRED)
endif()
if(NOT TARGET protobuf::libprotobuf-lite)
  message(FATAL_ERROR "protobuf::libprotobuf-lite not found")
endif()
add_library(vivudo_secp256k1 INTERFACE)
target_include_directories(vivudo_secp256k1 SYSTEM INTERFACE ${SECP256K1_INCLUDE_DIR})
target_link_libraries(vivudo_secp256k1 INTERFACE ${SECP256K1_LIBRARY})

# protobuf code generation for the lite runtime:
#   vivudo_protobuf_generate_lite(<target> <proto>)
# The plugin parses one small message, so it links protobuf-lite rather than
# the full runtime (descriptors, reflection, text format: most of the DLL's
# size). The published .proto stays as hosts know it: the build compiles a
# copy that adds "optimize_for = LITE_RUNTIME". The wire format is the same.
function(vivudo_protobuf_generate_lite target proto)
  get_filename_component(_abs ${proto} ABSOLUTE)
  get_filename_component(_name ${_abs} NAME_WE)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/proto)
  set(_lite ${CMAKE_CURRENT_BINARY_DIR}/proto_lite/${_name}.proto)
  file(READ ${_abs} _text)
  file(CONFIGURE OUTPUT ${_lite} CONTENT "${_text}\noption optimize_for = LITE_RUNTIME;\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_abs})
  file(MAKE_DIRECTORY ${_out})
  add_custom_command(
    OUTPUT ${_out}/${_name}.pb.cc ${_out}/${_name}.pb.h
    COMMAND ${VIVUDO_PROTOC} --cpp_out=${_out} -I ${CMAKE_CURRENT_BINARY_DIR}/proto_lite ${_lite}
    DEPENDS ${_lite}
    COMMENT "protoc ${_name}.proto (lite runtime)")
  target_sources(${target} PRIVATE ${_out}/${_name}.pb.cc)
  vivudo_quiet_sources(${_out}/${_name}.pb.cc)
  target_include_directories(${target} PUBLIC ${_out})
endfunction()
