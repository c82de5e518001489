#!/usr/bin/env bash
# The drive-object tests under ThreadSanitizer: callbacks on the links'
# threads, the recorder and watchdog threads and the user-interface thread.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
source scripts/sanitize.sh
# Qt's own event-queue locking only; nothing of ours is suppressed.
export DD_TSAN_SUPPRESSIONS="$PWD/tests/drivedesk/model/tsan-qt.supp"
dd_sanitized_tests model-tsan thread "drivelink;projstore;sheetreader;platform;drivedesk;tools/drivesim" \
    '^test_machine_'
