#!/usr/bin/env bash
# Installs the release build into a temporary prefix, runs the installed tess,
# and builds the embed example against the installed tree twice: through the
# CMake package and through pkg-config.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/release
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target polytess tess polytess_host >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

echo "-- the installed tess finds the installed module"
"$prefix/bin/tess" --version
"$prefix/bin/tess" --stats examples/data/stars.wkt

echo "-- embed example through find_package(polytess)"
cmake -S examples/consumer -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/embed"

echo "-- embed example through pkg-config"
pc_dir=$(dirname "$(find "$prefix" -name polytess.pc)")
export PKG_CONFIG_PATH="$pc_dir"
# shellcheck disable=SC2046
c++ -std=c++20 examples/embed/main.cpp $(pkg-config --cflags --libs polytess) -o "$work/embed"
"$work/embed" "$(pkg-config --variable=moduledir polytess)/polytess.so"
