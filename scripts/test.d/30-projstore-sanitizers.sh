#!/usr/bin/env bash
# ProjStore tests under AddressSanitizer/UBSan and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
status=0
for kind in asan tsan; do
    case $kind in
        asan) sanitize="address,undefined" ;;
        tsan) sanitize="thread" ;;
    esac
    build=${DD_SANITIZER_BUILD_PREFIX:-build}-projstore-$kind
    echo "-- projstore under $sanitize ($build)"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDD_SANITIZE="$sanitize" \
        -DDD_AREAS="projstore" -DDD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$(dd_jobs)"
    # Any report fails the run; UBSan would otherwise only print.
    (cd "$build" && \
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
        ctest --output-on-failure -j "$(dd_jobs)") || status=1
done
exit $status
