#!/usr/bin/env bash
# Builds the release package with CPack from a finished Windows build into a
# folder of its own and checks it: the archive holds exactly the kit (DLL,
# reference child, log reader, every file of include/, docs/protocol.md,
# SHA256SUMS) under vivudo_raz-<version>-win32/, every checksum holds, the
# DLL and the tools carry the version resource, the DLL is stripped and its
# .gnu_debuglink names the debug file beside the archive with that file's
# CRC, and the debug file symbolises an exported function.
#   check_package.sh BUILD_DIR SOURCE_DIR VERSION BINUTILS_PREFIX
set -uo pipefail
build=$1 source=$2 version=$3 tools=$4
name="vivudo_raz-$version-win32"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack --config CPackConfig.cmake -B "$work/package") >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
zip="$work/package/$name.zip"
debug="$work/package/vivudo_raz.dll.debug"
[[ -f $zip ]] || { ls -R "$work/package"; echo "FAIL: no $name.zip"; exit 1; }
[[ -f $debug ]] || fail "no vivudo_raz.dll.debug beside the archive"

# Exactly the kit.
expected=$(
  {
    printf '%s\n' vivudo_raz.dll DuzedEreze.exe log_reader.exe SHA256SUMS docs/protocol.md \
      include/zadi_plugin/game_plugin.h include/zadi_plugin/revovo_app_head.h \
      include/zadi_plugin/game_plugin.proto
    (cd "$source" && find include -type f)
  } | sed "s|^|$name/|" | sort -u
)
actual=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
if [[ $actual != "$expected" ]]; then
  fail "archive contents differ from the kit:"
  diff <(echo "$expected") <(echo "$actual") | sed 's/^/    /'
fi

unzip -q "$zip" -d "$work/unpacked"
root="$work/unpacked/$name"
if ! (cd "$root" && sha256sum --quiet -c SHA256SUMS); then fail "SHA256SUMS does not hold"; fi
listed=$(awk '{print $2}' "$root/SHA256SUMS" | sort)
files=$(cd "$root" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort)
[[ $listed == "$files" ]] || fail "SHA256SUMS does not list every file: $listed"
for file in include/zadi_plugin/game_plugin.h docs/protocol.md; do
  cmp -s "$root/$file" "$source/$file" || fail "$file differs from the source tree"
done

# Version resources: FileVersion and OriginalFilename, UTF-16 strings.
for binary in vivudo_raz.dll DuzedEreze.exe log_reader.exe; do
  strings_of=$(strings -el "$root/$binary")
  grep -qx "$version" <<<"$strings_of" || fail "$binary: no version $version in its resource"
  grep -qx "$binary" <<<"$strings_of" || fail "$binary: no OriginalFilename in its resource"
done

# Stripped DLL, linked to its debug file.
dll="$root/vivudo_raz.dll"
sections=$("${tools}objdump" -h "$dll")
grep -q "\.debug_" <<<"$sections" && fail "the shipped DLL carries debug sections"
grep -q "\.gnu_debuglink" <<<"$sections" || fail "the DLL has no .gnu_debuglink"
# The link's content, as hex: the file name, NUL padding to 4 bytes, then
# the debug file's CRC-32 (little-endian); gzip's trailer carries the same
# CRC of its input.
link_hex=$("${tools}objdump" -s -j .gnu_debuglink "$dll" | awk '/^ [0-9a-f]+ / {print substr($0, 11, 35)}' | tr -d ' \n')
link_name=""
for ((i = 0; i + 2 <= ${#link_hex}; i += 2)); do
  byte=${link_hex:i:2}
  [[ $byte == 00 ]] && break
  link_name+=$(printf "\\x$byte")
done
[[ $link_name == vivudo_raz.dll.debug ]] || fail "debuglink names '$link_name'"
crc_le=${link_hex: -8}
link_crc=${crc_le:6:2}${crc_le:4:2}${crc_le:2:2}${crc_le:0:2}
file_crc=$(gzip -c "$debug" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ')
[[ $link_crc == "$file_crc" ]] || fail "debuglink CRC '$link_crc', debug file CRC '$file_crc'"
"${tools}objdump" -h "$debug" | grep -q "\.debug_info" || fail "the debug file has no .debug_info"

# An exported function's address resolves to its source file and line.
dump=$("${tools}objdump" -p "$dll")
image_base=$(awk '/^ImageBase/ {print $2}' <<<"$dump")
# Ordinal 1 is create_game_plugin (the module test checks the table).
rva=$(sed -nE 's/^[[:space:]]*\[ *0\] \+base\[ *1\] ([0-9a-f]+) Export RVA.*/\1/p' <<<"$dump")
if [[ -n $image_base && -n $rva ]]; then
  address=$(printf '0x%x' $((0x$image_base + 0x$rva)))
  where=$("${tools}addr2line" -f -e "$debug" "$address")
  grep -q "exports.cpp:[0-9]" <<<"$where" || fail "create_game_plugin at $address resolves to: $where"
else
  fail "no export address for create_game_plugin (ImageBase '$image_base', RVA '$rva')"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package $name.zip: $(echo "$expected" | wc -l) files, checksums, version resources, stripped DLL with its debug link: all good"
