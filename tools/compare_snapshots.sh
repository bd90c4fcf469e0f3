#!/usr/bin/env bash
# Renders the screens with a build's snapshot tool and compares every picture byte for byte
# with those of a reference folder (one written by an earlier build of the same machine).
#   tools/compare_snapshots.sh REFERENCE_DIR [BUILD_DIR]   (BUILD_DIR defaults to build)
# Exits 0 when every picture is identical and none is missing on either side.
set -u
ref=${1:?usage: $0 REFERENCE_DIR [BUILD_DIR]}
build=${2:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! QT_QPA_PLATFORM=offscreen "$build/tools/screen_snapshots" "$out" >"$out.log" 2>&1; then
  echo "the snapshot tool failed:"; tail -40 "$out.log"; rm -f "$out.log"; exit 2
fi
rm -f "$out.log"
same=0 differ=0
for f in "$ref"/*.png; do
  name=$(basename "$f")
  if [ ! -f "$out/$name" ]; then echo "missing: $name"; differ=$((differ + 1))
  elif cmp -s "$f" "$out/$name"; then same=$((same + 1))
  else echo "differs: $name"; differ=$((differ + 1)); fi
done
for f in "$out"/*.png; do
  [ -f "$ref/$(basename "$f")" ] || { echo "new (not in the reference): $(basename "$f")"; differ=$((differ + 1)); }
done
echo "$same identical, $differ differing"
[ "$differ" -eq 0 ]
