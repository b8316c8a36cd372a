#!/usr/bin/env bash
# Builds the program and runs it with the given arguments, e.g.
#   bash scripts/run.sh --server --port=8910 --data=./server-data
#   ZBK_BUILD_KIND=development bash scripts/run.sh --server-url=ws://127.0.0.1:8910/ --data=./player-1
# ZBK_BUILD_KIND picks the client's build kind: release (the default), instrumented or development.
# Each kind builds in a folder of its own, so switching kinds never rebuilds the other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind="${ZBK_BUILD_KIND:-release}"
case "$kind" in
  release) build="$root/build/release" ;;
  instrumented | development) build="$root/build/release-$kind" ;;
  *)
    echo "run.sh: ZBK_BUILD_KIND is release, instrumented or development, not \"$kind\"" >&2
    exit 2
    ;;
esac
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZBK_BUILD_TESTS=OFF -DZBK_BUILD_BENCH=OFF \
  -DZBK_BUILD_KIND="$kind" -DZBK_INSTRUMENTED=OFF >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target zembrik
exec "$build/src/main/zembrik" "$@"
