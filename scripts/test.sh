#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: scripts/test.sh [preset]   (default: "default"; "asan" for the sanitizer build)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

scripts/install-deps.sh
jobs=$(nproc)
# One compiler cache for every checkout of the project: paths below the checkout hash alike.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The shared precompiled headers (cmake/KvBuildSpeed.cmake) are cacheable only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
# Many tests wait on child processes, local servers and timers: two per core keep the cores busy.
QT_QPA_PLATFORM=offscreen ctest --preset "$preset" -j "$((jobs * 2))"
