#!/usr/bin/env bash
# Valgrind memcheck on the real module through the loader: the boundary tests
# and the quick reliability tests, with no error and no leak allowed.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The release build is uninstrumented: memcheck runs on what it built.
build=build/release
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target module_tests reliability_tests
memcheck=(valgrind --quiet --error-exitcode=99 --suppressions=tests/reliability/valgrind.supp
  --leak-check=full --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect)
"${memcheck[@]}" "$build/tests/module_tests" --gtest_brief=1
# Failing every allocation of the larger examples takes minutes under
# memcheck; the ASan build runs it, and here each example fails in its first call.
"${memcheck[@]}" "$build/tests/reliability_tests" --gtest_brief=1 \
  --gtest_filter='Own/*:Reliability/*:Examples/ExhaustedPool.FailingInTheFirstCallOfANewObject/*'
