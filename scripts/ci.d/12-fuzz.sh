#!/usr/bin/env bash
# A short libFuzzer run of each target from its seed corpus: a minute in all.
# POLYTESS_FUZZ_SECONDS sets one time for every target instead. Any crash,
# leak, sanitizer report or broken check fails the stage and leaves the input
# in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/fuzz
declare -A seconds=([tesselate]=15 [large]=15 [messages]=10 [readers]=20)
# One large input can take seconds; the others' inputs are short.
declare -A timeout=([tesselate]=10 [large]=60 [messages]=10 [readers]=10)
declare -A max_len=([tesselate]=4096 [large]=64 [messages]=4096 [readers]=4096)
# The messages' coverage is whole within seconds; the entropic schedule's
# upkeep per feature would take a third of each execution.
declare -A extra=([messages]=-entropic=0)
targets=(tesselate large messages readers)
# fuzz_large skips polygons of more points: a few seconds each at most.
export POLYTESS_FUZZ_LARGE_POINTS=${POLYTESS_FUZZ_LARGE_POINTS:-3000}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPOLYTESS_FUZZ=ON -DPOLYTESS_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  scratch="$build/corpus-$target"
  mkdir -p "$scratch" "$build/artifacts"
  dict=()
  [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
  options=(${extra[$target]:-})
  budget=${POLYTESS_FUZZ_SECONDS:-${seconds[$target]}}
  echo "-- fuzz_$target for ${budget}s"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$budget" -timeout="${timeout[$target]}" \
    -rss_limit_mb=2048 -max_len="${max_len[$target]}" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "${dict[@]}" "${options[@]}" \
    "$scratch" "tests/fuzz/corpus/$target" 2>&1 | grep -Ev '^#[0-9]+[[:space:]]+(NEW|REDUCE)|NEW_FUNC|# Uses: '
done
