# Builds a subset of the tree with a sanitizer and runs its tests.
#   dd_sanitized_tests NAME SANITIZERS AREAS [CTEST_REGEX [TARGET...]]
# SANITIZERS: address,undefined or thread. Without targets everything of the
# areas is built; any sanitizer report fails the run.
dd_sanitized_tests() {
    local name=$1 sanitize=$2 areas=$3 regex=${4:-} targets=()
    shift $(( $# < 4 ? $# : 4 ))
    for t in "$@"; do targets+=(--target "$t"); done
    local build=${DD_SANITIZER_BUILD_PREFIX:-build}-$name
    local leaks=${DD_DETECT_LEAKS:-1}
    echo "-- $name under $sanitize ($build)"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDD_SANITIZE="$sanitize" \
        -DDD_AREAS="$areas" -DDD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$(dd_jobs)" "${targets[@]}"
    local filter=()
    [ -n "$regex" ] && filter=(-R "$regex")
    (cd "$build" && \
        QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${DD_TSAN_SUPPRESSIONS:+:suppressions=$DD_TSAN_SUPPRESSIONS}" \
        ctest --output-on-failure -j "$(dd_jobs)" "${filter[@]}")
}
