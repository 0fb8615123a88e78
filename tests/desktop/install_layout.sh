#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the delivered application: the program,
# the project root beside it in resources/ (src/plimber, bundled-bin/plimber-backend, bin,
# tools), the link in bin/, the desktop entry and icon; then runs the bundled backend.
set -euo pipefail
build_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build_dir" --prefix "$scratch/usr" > "$scratch/install.log"

fail() { echo "install layout: $*" >&2; cat "$scratch/install.log" >&2; exit 1; }

link="$scratch/usr/bin/sorvena-desktop"
[ -L "$link" ] || fail "no link $link"
program="$(readlink -f "$link")"
[ -x "$program" ] || fail "the link does not lead to the program ($program)"
resources="$(dirname "$program")/resources"
[ -d "$resources/src/plimber" ] || fail "no $resources/src/plimber"
[ -x "$resources/bundled-bin/plimber-backend" ] || fail "no bundled backend"
[ -d "$resources/bin" ] || fail "no helper tool folder"
[ -d "$resources/tools" ] || fail "no tools folder"
ls "$scratch"/usr/share/applications/*.desktop > /dev/null || fail "no desktop entry"
ls "$scratch"/usr/share/icons/hicolor/scalable/apps/*.svg > /dev/null || fail "no icon"
grep -q "^Exec=.*/sorvena-desktop$" "$scratch"/usr/share/applications/*.desktop || fail "desktop entry Exec"

out="$(env -u PLIMBER_PROJECT_ROOT "$resources/bundled-bin/plimber-backend" history-json --archive "$scratch/archive")"
[ "$out" = "[]" ] || fail "the bundled backend printed: $out"
echo "install layout: ok"
