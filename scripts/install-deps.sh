#!/usr/bin/env bash
# The one list of Debian packages that Colvane needs to build, test and run.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build lld git pkg-config python3 clang-format
  libboost1.81-dev libboost-json1.81-dev libboost-program-options1.81-dev
  libspdlog-dev libfmt-dev libsqlite3-dev libssl-dev openssl zlib1g-dev
  libgumbo-dev duktape-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsecret-1-dev
  chromium fonts-dejavu-core
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The browser tests' driver runs on Node.js; Debian's is enough where none is installed.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends nodejs npm
fi
