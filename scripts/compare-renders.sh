#!/usr/bin/env bash
# Renders the PI-RADS report window, its map and its PDF report from two versions of the code and
# compares them pixel for pixel (plugins/prostate/window/tools/RenderWindow.cpp does both).
#
#   scripts/compare-renders.sh [--work DIR] BASE [HEAD]
#
# BASE and HEAD are commits; HEAD defaults to the working tree as it is. Each side is exported
# into DIR (default: a private temporary folder, removed afterwards; give one to keep the builds
# for the next run), gets the render tool when it has none, and builds only that tool. Exits 0
# when every rendering is identical. Needs pdftoppm. JOBS sets the build parallelism (default 3).
# The window is rendered at its usual 1280x820 on a screen of 1920x1080 (SCREEN=WxH for another:
# on a smaller one the window is fitted to it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

work=
if [[ ${1:-} == --work ]]; then
  work=$2
  shift 2
fi
base=${1:?usage: scripts/compare-renders.sh [--work DIR] BASE [HEAD]}
head=${2:-}
if [[ -z $work ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
jobs=${JOBS:-3}
screen=${SCREEN:-1920x1080}
cat > "$work/screen.json" <<JSON
{ "screens": [ { "name": "render", "x": 0, "y": 0, "width": ${screen%x*},
    "height": ${screen#*x}, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
tool_source=plugins/prostate/window/tools/RenderWindow.cpp

# prepare <name> <commit or empty for the working tree>: the source folder of one side.
prepare() {
  local name=$1 commit=$2
  local src
  if [[ -z $commit ]]; then
    echo "$root"
    return
  fi
  src=$work/$name-src
  rm -rf "$src"
  mkdir -p "$src"
  git archive "$commit" | tar -x -C "$src"
  if [[ ! -f $src/$tool_source ]]; then
    mkdir -p "$(dirname "$src/$tool_source")"
    cp "$root/$tool_source" "$src/$tool_source"
    cat >> "$src/plugins/prostate/window/CMakeLists.txt" <<'CMAKE'

add_executable(prostate_render_window EXCLUDE_FROM_ALL tools/RenderWindow.cpp)
target_link_libraries(prostate_render_window PRIVATE prostate_window_testlib)
set_target_properties(prostate_render_window PROPERTIES AUTOMOC ON)
CMAKE
  fi
  echo "$src"
}

# render <name> <source folder>: builds the tool and renders into $work/<name>-out.
render() {
  local name=$1 src=$2
  local build=$work/$name-build out=$work/$name-out
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVIA_BENCH=OFF \
    > "$work/$name-configure.log"
  cmake --build "$build" --parallel "$jobs" --target prostate_render_window > "$work/$name-build.log"
  rm -rf "$out"
  QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" QTWEBENGINE_DISABLE_SANDBOX=1 \
    "$build/plugins/prostate/window/prostate_render_window" "$out" > "$work/$name-render.log" 2>&1
  echo "$build/plugins/prostate/window/prostate_render_window"
}

echo "== before: $base"
before_src=$(prepare before "$base")
render before "$before_src" > /dev/null
echo "== after: ${head:-working tree}"
after_src=$(prepare after "$head")
tool=$(render after "$after_src")
echo "== compare"
"$tool" --compare "$work/before-out" "$work/after-out"
