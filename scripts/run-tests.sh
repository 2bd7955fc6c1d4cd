#!/usr/bin/env bash
# Runs the test suite of one build folder. Sanitizer options apply when that build has them.
set -euo pipefail
build_dir=${1:?usage: run-tests.sh <build folder>}
here=$(cd "$(dirname "$0")/.." && pwd)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Widget tests draw offscreen unless a test starts its own X server.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j "$(nproc)"
