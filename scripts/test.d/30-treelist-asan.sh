#!/usr/bin/env bash
# The tree-list tests under AddressSanitizer/UBSan: parents that delete,
# insert or destroy the control inside its notifications.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
build=${DD_TREELIST_ASAN_BUILD_DIR:-build-treelist-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDD_SANITIZE=address,undefined \
    -DDD_AREAS="platform;drivedesk" -DDD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(dd_jobs)" --target test_treelist
# Qt's own allocations at exit are not ours to judge: leaks are not checked.
cd "$build"
QT_QPA_PLATFORM=offscreen \
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --output-on-failure -R '^test_treelist$'
