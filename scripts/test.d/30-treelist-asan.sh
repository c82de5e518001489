#!/usr/bin/env bash
# The tree-list tests under AddressSanitizer/UBSan: parents that delete,
# insert or destroy the control inside its notifications.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
source scripts/sanitize.sh
# Qt's own allocations at exit are not ours to judge: leaks are not checked.
DD_DETECT_LEAKS=0 dd_sanitized_tests treelist-asan address,undefined "platform;drivedesk" \
    '^test_treelist$'
