#!/usr/bin/env bash
# Installs whatever scripts/packages.txt lists that dpkg does not already have.
# A second run finds everything installed and touches neither apt nor the network.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  status="$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)"
  [[ "$status" == "installed" ]] || missing+=("$pkg")
done < "$here/packages.txt"

if (( ${#missing[@]} == 0 )); then
  exit 0
fi

echo "[deps] installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [[ $(id -u) -ne 0 ]]; then
  echo "[deps] missing packages and not root; install them with apt first" >&2
  exit 1
fi
apt-get update -q </dev/null
# One call, so jackd2 and the RtAudio/RtMidi packages are resolved together.
apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
