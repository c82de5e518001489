#!/usr/bin/env bash
# The oscilloscope's data and capture tests under AddressSanitizer/UBSan
# (hostile datagrams, ring arithmetic) and under ThreadSanitizer (the UDP
# intake beside the user-interface thread and the auto-save worker).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
source scripts/sanitize.sh
areas="drivelink;projstore;sheetreader;platform;drivedesk;tools/drivesim"
status=0
dd_sanitized_tests scope-asan address,undefined "$areas" '^test_scope_(data|capture)' || status=1
# Qt's own event-queue locking only; nothing of ours is suppressed.
DD_TSAN_SUPPRESSIONS="$PWD/tests/drivedesk/model/tsan-qt.supp" \
    dd_sanitized_tests scope-tsan thread "$areas" '^test_scope_(data|capture)' || status=1
exit $status
