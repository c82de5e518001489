#!/usr/bin/env bash
# ProjStore tests under AddressSanitizer/UBSan and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
source scripts/sanitize.sh
status=0
dd_sanitized_tests projstore-asan address,undefined projstore || status=1
dd_sanitized_tests projstore-tsan thread projstore || status=1
exit $status
