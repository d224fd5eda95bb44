#!/usr/bin/env bash
# The tools run as their users run them (through the emulator when one is
# given): a bad command line is refused with a usage error before anything
# is loaded or read, --help and --version answer, and the reference child
# reports a bad script and a missing pipe on standard error.
#   tool_runs.sh REFERENCE_HOST LOG_READER CHILD VERSION [EMULATOR...]
set -uo pipefail
host=$1 reader=$2 child=$3 version=$4
shift 4
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check CODE REGEX COMMAND...: the exit code is CODE and the output
# (standard output and error, CR removed) matches REGEX.
check() {
  local want=$1 regex=$2
  shift 2
  local out code
  out=$(cd "$work" && "${emulator[@]}" "$@" </dev/null 2>&1)
  code=$?
  out=${out//$'\r'/}
  if [[ $code -ne $want ]] || ! grep -Eq -- "$regex" <<<"$out"; then
    echo "FAIL: $(basename "$1") ${*:2}: exit $code (want $want), output:"
    sed 's/^/    /' <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok: $(basename "$1") ${*:2} -> $code"
  fi
}


missing_plugin="$work/no_such_plugin"
# No plugin at $missing_plugin: had the host gone on, it would say "cannot load".
check 64 "not expected: --bogus" "$host" --plugin "$missing_plugin" --bogus
check 64 "--plugin: 1 required PATH missing" "$host" --plugin
check 64 "-c excludes SCRIPT_FILE" "$host" --plugin "$missing_plugin" -c version script.txt
check 0 "Exit codes:" "$host" --help
check 0 "^reference_host $version\$" "$host" --version

check 1 "not expected: --bogus" "$reader" --bogus "$work/none.log"
check 1 "no input file" "$reader"
check 1 "'LOUD' is no level" "$reader" --level LOUD "$work/none.log"
check 0 "Exit codes:" "$reader" --help
check 0 "^log_reader $version\$" "$reader" --version

check 64 "unknown option --bogus" "$child" --bogus
check 64 "Try 'DuzedEreze.exe --help'" "$child" --connect-timeout soon
check 0 "Exit codes:" "$child" --help
check 0 "^DuzedEreze.exe $version\$" "$child" --version

# A copy of the child with a script beside it.
mkdir "$work/child"
cp "$child" "$work/child/DuzedEreze.exe"
printf 'jump 3\n' >"$work/child/DuzedEreze.script"
check 2 "DuzedEreze.script: line 1: unknown step: jump 3" "$work/child/DuzedEreze.exe"
printf 'pipe vivudo_nobody_%s\n' "$$" >"$work/child/DuzedEreze.script"
check 4 "no plugin pipe to connect to within 300 ms" \
  "$work/child/DuzedEreze.exe" -w 1 -s 2 -u p -p /g -z 0 --connect-timeout 300

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every check passed"
