#!/usr/bin/env bash
# Builds the program (release) and runs it with the given arguments,
# e.g. `scripts/run.sh --server --port=8910 --data=./server-data`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZBK_BUILD_TESTS=OFF -DZBK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target zembrik
exec "$build/src/main/zembrik" "$@"
