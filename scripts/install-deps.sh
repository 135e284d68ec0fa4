#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the fuzz targets and
# the demo need. Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache lld pkg-config git
  qt6-base-dev qt6-svg-dev qt6-5compat-dev
  thrift-compiler libthrift-dev
  libxerces-c-dev libgit2-dev libquazip1-qt6-dev zlib1g-dev
  libboost-dev
  bison flex
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth clang libclang-rt-14-dev
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
