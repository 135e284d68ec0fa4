#!/usr/bin/env bash
# Builds Pinwright and the stand-in back end, writes a small suite into a per-user scratch
# folder and starts Pinwright on the bundled sample design. A second run rewrites the folder.
# Usage: scripts/demo.sh [preset] [--selection | --protection]   (default preset: "default")
# --selection shows the shared SDK, library and board selection widgets over the sample manifests
# instead, and prints the choice made with OK.
# --protection opens the sample design whose memories and peripherals are protected (protection
# domains, the core's SAU and the PPC: the MPC, SAU and PPC columns of the address views)
# instead of demo.velden.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
preset=default
selection=0
design=demo.velden
for arg in "$@"; do
  case "$arg" in
    --selection) selection=1 ;;
    --protection) design=protection.velden ;;
    *) preset=$arg ;;
  esac
done

scripts/install-deps.sh
export CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
cmake --preset "$preset" >/dev/null
build="$src/build/$preset"

if ((selection)); then
  cmake --build --preset "$preset" --target selection-preview -j "$(nproc)"
  run=()
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "demo: no display; starting under Xvfb"
    run=(xvfb-run -a)
  fi
  exec "${run[@]}" "$build/app/selection-preview" "$src/tests/fixtures/manifests"
fi
cmake --build --preset "$preset" --target pinwright tarnhold-server -j "$(nproc)"

# The query layer runs make in the first folder above a design that holds a Makefile:
# the suite must have none above it.
has_makefile_above() {
  local dir=$1
  while :; do
    [[ -e "$dir/Makefile" || -e "$dir/makefile" || -e "$dir/GNUmakefile" ]] && return 0
    [[ "$dir" == / ]] && return 1
    dir=$(dirname "$dir")
  done
}

root="${XDG_CACHE_HOME:-$HOME/.cache}/pinwright-demo"
if has_makefile_above "$(dirname "$root")"; then
  root="${TMPDIR:-/tmp}/pinwright-demo-$(id -u)"
  if has_makefile_above "$(dirname "$root")"; then
    echo "demo: no scratch folder without a Makefile above it; set XDG_CACHE_HOME elsewhere" >&2
    exit 1
  fi
fi

# Only a folder this script made (its marker inside, owned by us, no symlink) is rewritten.
marker=.pinwright-demo
if [[ -L "$root" ]]; then
  echo "demo: $root is a symbolic link; not touching it" >&2
  exit 1
fi
if [[ -e "$root" ]]; then
  if [[ ! -d "$root" || ! -O "$root" || ! -e "$root/$marker" ]]; then
    echo "demo: $root exists and was not made by this script; not touching it" >&2
    exit 1
  fi
  rm -rf -- "$root"
fi
mkdir -p -m 0700 "$root"
touch "$root/$marker"

tools="$root/tools_5.50"
program_dir="$tools/pinwright"
server_dir="$tools/tarnhold-server"
library="$root/libs/sample-library"
mkdir -p "$program_dir" "$server_dir" "$library" "$root/work" "$root/home/.config" \
         "$root/home/.local/share" "$root/tmp"

# The program finds its props.json and marker through its own resolved path: a copy, not a link.
cp "$build/app/pinwright" "$program_dir/pinwright"
cp -R "$build/app/docs" "$program_dir/docs"
printf '{"core":{"id":"pinwright","name":"pinwright","version":"5.50.0.1"}}\n' > "$program_dir/props.json"
: > "$program_dir/pinwright.config"
cp "$build/backend/tarnhold-server" "$server_dir/tarnhold-server"
cat > "$server_dir/props.json" <<'JSON'
{
  "core": {"id": "tarnhold-server", "name": "tarnhold-server", "version": "5.50.0.1"},
  "opt": {
    "programs": [
      {"id": "tarnhold-server", "short-name": "tarnhold-server", "display-name": "Tarnhold Server",
       "type": "none", "exe": "tarnhold-server"}
    ]
  }
}
JSON
cp -R "$src/tests/fixtures/sample-library/." "$library/"
cp -R "$src/tests/fixtures/designs/." "$root/work/"

run=()
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "demo: no display; starting under Xvfb"
  run=(xvfb-run -a)
fi

echo "demo: suite in $root"
echo "demo: the device page's Memory tab shows the Memory Regions page (each memory's regions, gaps and usage), the Memory and Peripheral Address Views and the Read Me page"
if [[ "$design" == protection.velden ]]; then
  echo "demo: the Security tab holds the protection domains, the SAU and the PPC; the Memory Address View shows the IDAU, SAU, IDAU / SAU and MPC columns, the Peripheral Address View the PPC column"
fi
echo "demo: the device page's Analog tab shows the ADC routing diagram; its Edit Routes opens the Analog Route Editor, where checking a route locks its switches"
cd "$root/work"
# The demo's settings and logs stay in the scratch folder.
exec env HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
  TMPDIR="$root/tmp" "${run[@]}" "$program_dir/pinwright" --design "$root/work/$design" --library "$library/devicesupport.xml"
