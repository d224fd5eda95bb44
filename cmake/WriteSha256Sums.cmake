# Install step: SHA256SUMS at the root of the installed tree, one line per
# file ("<hash>  <path>", as sha256sum -c reads it), sorted by path.
set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${_root}" "${_root}/*")
list(REMOVE_ITEM _files SHA256SUMS)
list(SORT _files)
set(_sums "")
foreach(_file IN LISTS _files)
  file(SHA256 "${_root}/${_file}" _hash)
  string(APPEND _sums "${_hash}  ${_file}\n")
endforeach()
file(WRITE "${_root}/SHA256SUMS" "${_sums}")
message(STATUS "Installing: ${_root}/SHA256SUMS")
