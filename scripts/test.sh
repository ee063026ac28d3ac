#!/usr/bin/env bash
# Installs what is missing, builds the tests and benchmarks (one optimised build
# with assertions kept on) and runs them all under CTest, with a private JACK
# server for the device tests; then builds the thread tests of the engine's own
# worker threads under the thread sanitizer (build/tsan) and runs them.
# FUZZMOOR_SANITIZE=1 runs the same tests under the address and
# undefined-behaviour sanitizers instead; --tsan runs only the thread
# sanitizer's build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

only_tsan=0
for arg in "$@"; do
  case "$arg" in
    --tsan) only_tsan=1 ;;
    *) echo "usage: scripts/test.sh [--tsan]" >&2; exit 2 ;;
  esac
done

# JACK keeps one registry of its servers and their shared memory per machine,
# in /dev/shm, with room for eight servers and a few hundred segments. Test
# runs side by side on one machine (or a user's own server beside them) then
# make a client open fail now and then, and the device tests with it. Where
# the system allows a mount namespace, this run gets a /dev/shm of its own,
# which also takes along whatever a killed server leaves behind.
if [[ -z "${FUZZMOOR_TEST_SHM:-}" ]] && unshare --mount --propagation private true 2>/dev/null; then
  export FUZZMOOR_TEST_SHM=private
  exec unshare --mount --propagation private bash -c \
    'mount -t tmpfs -o mode=1777 fuzzmoor-test-shm /dev/shm || echo "[test] no private /dev/shm: sharing the machine'"'"'s" >&2
     exec bash "$0" "$@"' "${BASH_SOURCE[0]}" "$@"
fi

"$root/scripts/ensure-deps.sh"

jobs="$(nproc)"

# A handful of files, built and run in a minute or two.
run_thread_sanitizer() {
  local tsan_build="$root/build/tsan"
  cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFUZZMOOR_THREAD_SANITIZER=ON >/dev/null
  cmake --build "$tsan_build" -j "$jobs"
  (cd "$tsan_build" && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 600)
}
if (( only_tsan )); then
  run_thread_sanitizer
  exit 0
fi
if [[ "${FUZZMOOR_SANITIZE:-0}" == "1" ]]; then
  build="$root/build/sanitize"
  sanitize=ON
else
  build="$root/build/test"
  sanitize=OFF
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFUZZMOOR_KEEP_ASSERTS=ON -DFUZZMOOR_SANITIZE="$sanitize" -DFUZZMOOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

# A private JACK server on the dummy backend: a real audio server on a machine
# without a sound card. Its own name keeps parallel runs and a user's server apart.
# Synchronous, with a long client timeout: without real-time priority a loaded
# machine makes a client late now and then, and the server then waits for it
# instead of moving on without its audio, so what the device tests record never
# depends on how busy the machine is.
server="fuzzmoor-test-$$-${RANDOM}"
jack_log="$build/jackd.log"
jack_pid=""
stop_jack() {
  if [[ -n "$jack_pid" ]] && kill -0 "$jack_pid" 2>/dev/null; then
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
}
trap stop_jack EXIT
trap 'stop_jack; exit 130' INT TERM

jackd -n "$server" --no-realtime --sync --timeout 2000 -d dummy -r 48000 -p 512 >"$jack_log" 2>&1 </dev/null &
jack_pid=$!
if jack_wait -s "$server" -w -t 10 >/dev/null 2>&1; then
  export JACK_DEFAULT_SERVER="$server"
  export FUZZMOOR_JACK_SERVER="$server"
else
  echo "[test] the private JACK server did not answer" >&2
  cat "$jack_log" >&2 || true
  exit 1
fi

(cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300)
stop_jack
run_thread_sanitizer
