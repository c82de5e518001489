#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while,
# starting from a copy of its saved corpus. clang is in scripts/packages.txt:
# without it the run fails rather than leaving the fuzzers out.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: install the packages of scripts/packages.txt" >&2
    exit 1
fi
build=${DD_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${DD_FUZZ_SECONDS:-15}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDD_LIBFUZZER=ON -DDD_TESTS=OFF -DDD_BENCH=OFF \
    -DDD_AREAS="drivelink;projstore;sheetreader" >/dev/null
cmake --build "$build" -j "$(dd_jobs)"
shopt -s nullglob
status=0
for f in "$build"/bin/fuzz_*; do
    case "$f" in *_replay) continue ;; esac
    name=$(basename "$f")
    corpus=$(find fuzz -type d -path "*/corpus/${name#fuzz_}" | head -1)
    work=$(mktemp -d)
    [ -n "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "-- $name (${seconds}s)"
    if ! "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$work" >"$work.log" 2>&1; then
        tail -50 "$work.log"
        status=1
    fi
    rm -rf "$work" "$work.log"
done
exit $status
