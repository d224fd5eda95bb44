#!/usr/bin/env bash
# Checks the plugin module's binary interface: exactly the three exports
# (with ordinals 1..3 and the module name on Windows), and on Windows only
# imports from system DLLs.
#   check_module_binary.sh <module> <objdump>
set -euo pipefail
module=$1 objdump=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ $module == *.dll ]]; then
  dump=$("$objdump" -p "$module")
  grep -q "^Name .*vivudo_raz.dll" <<<"$dump" || fail "module name in the export directory is not vivudo_raz.dll"
  # "[Ordinal/Name Pointer] Table" rows: "[   k] name", k = ordinal - base.
  table=$(awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next}
               t && /^[ \t]*\[/ {gsub(/[][]/, " "); print $1 + 1, $2; next}
               t {exit}' <<<"$dump")
  grep -q "Ordinal Base 1" <<<"$dump" || fail "ordinal base is not 1"
  [[ $table == $'1 create_game_plugin\n2 get_version\n3 last_error' ]] \
    || fail "exports (ordinal name) are: $(tr '\n' ',' <<<"$table")"
  exports=$(awk '{print $2}' <<<"$table" | tr '\n' ' ')
  allowed='^(kernel32|user32|advapi32|shell32|shlwapi|ws2_32|msvcrt|ole32|oleaut32|crypt32|bcrypt|ntdll|rpcrt4)\.dll$'
  while read -r dll; do
    lower=$(tr 'A-Z' 'a-z' <<<"$dll")
    [[ $lower =~ $allowed || $lower == api-ms-win-* ]] || fail "imports non-system DLL $dll"
  done < <(grep "DLL Name:" <<<"$dump" | awk '{print $3}')
  echo "imports: $(grep "DLL Name:" <<<"$dump" | awk '{print $3}' | tr '\n' ' ')"
else
  exports=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | sort | tr '\n' ' ')
  [[ $exports == "create_game_plugin get_version last_error " ]] || fail "exports are '$exports'"
fi
echo "exports: $exports"
