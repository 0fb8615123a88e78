#!/usr/bin/env bash
# The Debian package as a family's machine meets it. Built with CPack from this build tree into a
# scratch folder (build/ itself is left alone), then: the file name and control fields; lintian
# finds no errors; the desktop entry and the AppStream file validate; unpacked with dpkg -x,
# every program finds its libraries, the packaged plimber-backend imports fixture photos (and a
# video and a HEIC, dated and converted through the libraries it opens at run time), and
# the packaged sorvena-desktop opens its window under Xvfb and lists that import
# (package_window.mjs, which keeps a screenshot in OUT_DIR).
# Usage: package_test.sh BUILD_DIR VERSION FIXTURES_DIR OUT_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$1" version="$2" fixtures="$3" out_dir="$4"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
log="$scratch/log"
: > "$log"

fail() {
  echo "package: $*" >&2
  cat "$log" >&2
  exit 1
}

cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" > "$log" 2>&1 || fail "cpack failed"
arch="$(dpkg --print-architecture)"
deb="$scratch/out/nolika_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$scratch/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = nolika ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ "$(field Recommends)" = usbmuxd ] || fail "Recommends: $(field Recommends)"
depends="$(field Depends)"
# From dpkg-shlibdeps (the window's libraries) and named (video playback in the web view, the
# libraries the backend opens when it first reads a video or converts a HEIC).
for needed in libwebkit2gtk-4.1-0 libsqlite3-0 gstreamer1.0-plugins-good gstreamer1.0-plugins-bad \
  gstreamer1.0-plugins-ugly gstreamer1.0-libav \
  libavformat59 libavutil57 libvips42; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
description="$(field Description)"
[[ "$description" == *"NOLIKA moves"* && "$description" == *"НОЛИКА переносит"* ]] ||
  fail "Description is not in English and Russian: $description"

lintian --fail-on error "$deb" > "$log" 2>&1 || fail "lintian reports errors"

root="$scratch/root"
dpkg -x "$deb" "$root"
app_id=app.nolika.sorvena
entry="$root/usr/share/applications/$app_id.desktop"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
desktop-file-validate "$entry" > "$log" 2>&1 || fail "desktop-file-validate $entry"
grep -qx "Exec=/usr/bin/sorvena-desktop" "$entry" || fail "desktop entry Exec: $(grep Exec "$entry")"
grep -qx "Icon=$app_id" "$entry" || fail "desktop entry Icon"
appstreamcli validate --no-net "$metainfo" > "$log" 2>&1 || fail "appstreamcli validate $metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream file names no release $version"
zcat "$root/usr/share/doc/nolika/changelog.gz" > "$scratch/changelog"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] ||
  fail "packaging/changelog has no entry for $version"
for size in 16x16 48x48 256x256; do
  [ -s "$root/usr/share/icons/hicolor/$size/apps/$app_id.png" ] || fail "no $size icon"
done
[ -s "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
zcat "$root/usr/share/man/man1/plimber-backend.1.gz" | grep -q '^\.SS import' ||
  fail "the manual page of plimber-backend does not describe import"

# Every program of the package starts with the libraries its Depends bring.
while IFS= read -r -d '' program; do
  if ldd "$program" 2>&1 | grep -q "not found"; then
    ldd "$program" > "$log" 2>&1
    fail "$program misses libraries"
  fi
done < <(find "$root/usr/lib/sorvena-desktop" -type f -perm -u+x -print0)

# The backend from its /usr/bin link, with no hint where the project root is.
home="$scratch/home"
source="$home/Фото с телефона"
archive="$home/Pictures/Сорвена"
mkdir -p "$source" "$archive" "$scratch/tmp"
cp "$fixtures/desktop/summer.jpg" "$fixtures/desktop/winter.jpg" "$source/"
backend() {
  env -u PLIMBER_PROJECT_ROOT HOME="$home" TMPDIR="$scratch/tmp" "$root/usr/bin/plimber-backend" "$@"
}
backend import --source "$source" --dest "$archive" > "$log" 2>&1 || fail "the packaged backend's import failed"
imported="$(find "$archive" -path "$archive/.plimber" -prune -o -type f -name '*.jpg' -print | wc -l)"
[ "$imported" -eq 2 ] || fail "$imported photos in the archive, not 2"
backend history-json --archive "$archive" > "$scratch/history.json" 2> "$log" || fail "history-json failed"
grep -q '"imported": *2' "$scratch/history.json" || fail "history: $(cat "$scratch/history.json")"
# A video dated from its metadata and a HEIC converted: the libraries the backend opens on first
# use are found from the installed program.
mkdir -p "$scratch/more"
cp "$fixtures/media/mov-creationdate.mov" "$fixtures/engine/rotated.heic" "$scratch/more/"
backend import --source "$scratch/more" --dest "$scratch/more-archive" --conversion heic_jpeg > "$log" 2>&1 ||
  fail "the packaged backend's video and HEIC import failed"
[ -f "$scratch/more-archive/2022/Август/2022-08-09/mov-creationdate.mov" ] || fail "the video's date was not read"
[ -f "$scratch/more-archive/2024/Май/2024-05-02/rotated.jpg" ] || fail "the HEIC was not converted"

SORVENA_DESKTOP="$root/usr/bin/sorvena-desktop" NOLIKA_HOME="$home" NOLIKA_ARCHIVE="$archive" \
  NOLIKA_E2E_OUT="$out_dir" "${NODE:-node}" --test "$here/package_window.mjs" > "$log" 2>&1 ||
  fail "the packaged window did not open"
echo "package: ok ($(basename "$deb"))"
