#!/usr/bin/env bash
# Counts the system calls of N log statements at steady state (asynchronous
# logger, protected, memory log off; all threads, and the calling thread
# alone), between the two getppid() markers log_bench places around its
# statement loop.
#   bench/log/log_syscalls.sh build/<preset>/bin/log_bench [N]
set -euo pipefail
bench=$1 rounds=${2:-200000}
command -v strace >/dev/null || { echo "strace is not installed (apt-get install strace)"; exit 2; }
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
strace -f -o "$trace" "$bench" --statement-loop "$rounds"
caller=$(awk '/getppid/ {print $1; exit}' "$trace")
# A call another thread interrupts is traced as two lines ("unfinished",
# "resumed"): counted once.
between() { awk '/getppid/ {n++; next} n == 1 && !/resumed>/ {print}' "$trace"; }
all=$(between | wc -l)
mine=$(between | awk -v t="$caller" '$1 == t' | wc -l)
awk -v n="$rounds" -v a="$all" -v m="$mine" 'BEGIN {
    printf "system calls during %d log statements: %d (%.4f per statement)\n", n, a, a / n
    printf "  of the calling thread: %d (%.4f per statement)\n", m, m / n
}'
echo "calling thread:"
between | awk -v t="$caller" '$1 == t' | sed -E 's/^[0-9]+ +//' | cut -d'(' -f1 | sort | uniq -c | sort -rn
echo "other threads (the writer):"
between | awk -v t="$caller" '$1 != t' | sed -E 's/^[0-9]+ +//' | cut -d'(' -f1 | sort | uniq -c | sort -rn
