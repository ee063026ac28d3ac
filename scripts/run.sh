#!/usr/bin/env bash
# Installs what is missing, builds the application (Release, without the tests
# and benchmarks) and starts it; arguments go to the application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/ensure-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFUZZMOOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target FuzzmoorBuilder
exec "$build/FuzzmoorBuilder/FuzzmoorBuilder" "$@"
