# Builds a subset of the tree with a sanitizer and runs its tests.
#   dd_sanitized_tests NAME SANITIZERS AREAS [CTEST_REGEX]
# SANITIZERS: address,undefined or thread. Without a pattern everything of the
# areas is built and run; with one, the programs of the tests it selects are
# built, so a new test that matches it is built too. Any sanitizer report
# fails the run.
dd_sanitized_tests() {
    local name=$1 sanitize=$2 areas=$3 regex=${4:-}
    local build=${DD_SANITIZER_BUILD_PREFIX:-build}-$name
    local leaks=${DD_DETECT_LEAKS:-1}
    echo "-- $name under $sanitize ($build)"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDD_SANITIZE="$sanitize" \
        -DDD_AREAS="$areas" -DDD_BENCH=OFF >/dev/null
    local filter=() targets=()
    if [ -n "$regex" ]; then
        filter=(-R "$regex")
        mapfile -t targets < <(dd_test_programs "$build" "$regex")
        if [ ${#targets[@]} -eq 0 ]; then
            echo "no test matches '$regex' in $build" >&2
            return 1
        fi
        if printf '%s\n' "${targets[@]}" | grep -qx -- --unknown-test-program; then
            return 1
        fi
    fi
    cmake --build "$build" -j "$(dd_jobs)" "${targets[@]}"
    (cd "$build" && \
        QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${DD_TSAN_SUPPRESSIONS:+:suppressions=$DD_TSAN_SUPPRESSIONS}" \
        ctest --output-on-failure -j "$(dd_jobs)" "${filter[@]}")
}

# The build targets (as --target options) of the programs that the tests
# matching a ctest pattern run, from the list the configure step writes; a
# test whose program is not on that list fails the stage.
dd_test_programs() {
    local build=$1 regex=$2 test target targets
    (cd "$build" && ctest -N -R "$regex") | sed -n 's/^ *Test *#[0-9]*: //p' |
        while read -r test; do
            targets=$(awk -v t="$test" '$1 == t { for (i = 2; i <= NF; i++) print $i }' "$build/test-programs.txt")
            if [ -z "$targets" ]; then
                echo "test $test: its program is not known to the build" >&2
                echo "--unknown-test-program"
                continue
            fi
            for target in $targets; do printf -- '--target\n%s\n' "$target"; done
        done
}
