#!/usr/bin/env bash
# Without a display, "make run" (scripts/run-desktop) and the program itself say so in Russian,
# end with status 1 and name the command-line import instead of hanging or crashing.
set -uo pipefail
build_dir="$1"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"

fail() { echo "no display: $*" >&2; exit 1; }

check() {
  local what="$1" status="$2" output="$3"
  [ "$status" -eq 1 ] || fail "$what ended with status $status: $output"
  grep -q "дисплея" <<<"$output" || fail "$what does not say that there is no display: $output"
  grep -q "plimber-backend import --source" <<<"$output" || fail "$what names no command-line import: $output"
}

output="$(env -u DISPLAY -u WAYLAND_DISPLAY "$source_dir/scripts/run-desktop" "$build_dir" 2>&1)"
check "run-desktop" $? "$output"

output="$(env -u DISPLAY -u WAYLAND_DISPLAY GDK_BACKEND=x11 "$build_dir/bin/sorvena-desktop" 2>&1 </dev/null)"
check "sorvena-desktop" $? "$output"
echo "no display: ok"
