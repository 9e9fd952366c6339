#!/usr/bin/env bash
# A short libFuzzer run of each target from its seed corpus: a minute in all,
# most of it for Tesselate, the slowest per input; POLYTESS_FUZZ_SECONDS sets
# one time for every target instead. Any crash, leak, sanitizer report or
# broken check fails the stage and leaves the input in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/fuzz
declare -A seconds=([tesselate]=30 [messages]=10 [readers]=20)
targets=(tesselate messages readers)
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPOLYTESS_FUZZ=ON -DPOLYTESS_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  scratch="$build/corpus-$target"
  mkdir -p "$scratch" "$build/artifacts"
  dict=()
  [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
  budget=${POLYTESS_FUZZ_SECONDS:-${seconds[$target]}}
  echo "-- fuzz_$target for ${budget}s"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$budget" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "${dict[@]}" \
    "$scratch" "tests/fuzz/corpus/$target" 2>&1 | grep -Ev '^#[0-9]+[[:space:]]+(NEW|REDUCE)|NEW_FUNC|# Uses: '
done
