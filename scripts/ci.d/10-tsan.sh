#!/usr/bin/env bash
# ThreadSanitizer: builds the module and the many-threads test with TSan and
# runs it; any report fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLYTESS_TSAN=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target reliability_threads
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 exitcode=66" \
  POLYTESS_THREAD_SECONDS="${POLYTESS_THREAD_SECONDS:-3}" \
  "$build/tests/reliability_threads"
