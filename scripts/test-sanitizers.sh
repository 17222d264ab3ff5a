#!/usr/bin/env bash
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (every
# finding stops the program), then the sandbox's and the template service's
# tests under ThreadSanitizer. Leaks are suppressed only in named system
# libraries (tests/lsan.supp).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
ASAN_BUILD=${NOMENTA_ASAN_BUILD:-$ROOT/build-asan}
TSAN_BUILD=${NOMENTA_TSAN_BUILD:-$ROOT/build-tsan}

cmake -S "$ROOT" -B "$ASAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOMENTA_TESTS=ON \
  -DNOMENTA_SANITIZE=address,undefined >/dev/null
cmake --build "$ASAN_BUILD" -j"$(nproc)"
(
  cd "$ASAN_BUILD"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
  LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --timeout 1200 "$@"
)

cmake -S "$ROOT" -B "$TSAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOMENTA_TESTS=ON \
  -DNOMENTA_SANITIZE=thread >/dev/null
cmake --build "$TSAN_BUILD" -j"$(nproc)" --target test_sandbox test_templates
# The services' tests only: the client's routine test forks xmllint while the
# test server's threads run, which ThreadSanitizer does not support.
(
  cd "$TSAN_BUILD"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 GTEST_FILTER='-Templates.FilledByTheRoutinesTheyValidate' \
    ctest --output-on-failure --timeout 1200 -R '^(test_sandbox|test_templates)$'
)
