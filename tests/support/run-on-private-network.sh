#!/bin/sh
# Runs a test program in a network namespace of its own whose one interface,
# the loopback, is up: whatever it listens on, no other machine can reach.
# Where the system refuses such a namespace (or `ip` is missing) the program
# runs plainly on the machine's own network.
if command -v ip >/dev/null 2>&1 && unshare --net --map-root-user true 2>/dev/null; then
  exec unshare --net --map-root-user sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
echo "[test] no private network: $1 shares the machine's" >&2
exec "$@"
