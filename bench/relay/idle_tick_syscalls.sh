#!/usr/bin/env bash
# Counts the system calls and heap allocations of N idle ticks of the core
# (all threads), between the two getppid() markers tick_bench places
# around its idle loop.
#   bench/relay/idle_tick_syscalls.sh build/<preset>/bin/tick_bench [N]
set -euo pipefail
bench=$1 rounds=${2:-100000}
command -v strace >/dev/null || { echo "strace is not installed (apt-get install strace)"; exit 2; }
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
strace -f -o "$trace" "$bench" --idle-loop "$rounds"
calls=$(awk '/getppid/ {n++; next} n == 1 {print}' "$trace" | wc -l)
echo "system calls during $rounds idle ticks: $calls"
awk '/getppid/ {n++; next} n == 1 {print}' "$trace" | sed -E 's/^[0-9]+ +//' | cut -d'(' -f1 | sort | uniq -c
