#!/usr/bin/env bash
# DriveLink and drivesim tests under AddressSanitizer/UBSan and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
source scripts/sanitize.sh
status=0
dd_sanitized_tests asan address,undefined "drivelink;tools/drivesim" || status=1
dd_sanitized_tests tsan thread "drivelink;tools/drivesim" || status=1
exit $status
