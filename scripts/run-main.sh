#!/usr/bin/env bash
# The main job: set up, build, then run the package's longest path in a fresh
# root: install the sample driver and printers, draw the sample document on a
# printer DC (zvrender records it, zvspool frames the job in RKP and plays its
# pages through the job-control module to the port), then show the port's
# data and the document's recorded stream, the page pictures of the
# rendering form, two dialogs rendered from the model's templates, the
# watermark list, the document property sheet's pages, the printer
# library's answer for the network printer, and the job arranger combining
# two jobs (its window's pictures and the combined job as text).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
host="$here/build/normal/tools/zvhost/zvhost"
export ZV_ROOT="${ZV_ROOT:-$here/var}"
step() { printf '\n=== %s\n' "$*"; }
step "zvhost demo"
"$host" demo
# A printer DC gets the DEVMODE that the driver's configuration module
# rebuilds for it from the printer's settings (the document events).
step "zvhost caps ZV-P4500"
"$host" caps ZV-P4500
step "zvhost print ZV-P4500 --document sample"
"$host" print ZV-P4500 --document sample
port="$ZV_ROOT/c/ZVOutput/ZV-P4500.prn"
step "zvhost dump-port $port"
"$host" dump-port "$port"
stream="$ZV_ROOT/sample.spl"
step "zvhost print ZV-P4500 --document sample --record $stream"
"$host" print ZV-P4500 --document sample --record "$stream"
step "zvhost dump-stream $stream (summary)"
"$host" dump-stream "$stream" | tail -n 15
# Last, the pages themselves: the installed driver's job-control stand-in is
# switched to its rendering form, so the jobs' pages are played by the
# display-list players and the engine, and the output-module stand-in keeps
# each page's planes as pictures (turned a quarter, ink dark): the sample in
# monochrome, then a colour page converted by the sample's colour table.
ini="$(find "$ZV_ROOT" -name ZVP4500.INI | head -n 1)"
pages="$ZV_ROOT/pages"
mkdir -p "$pages"
rm -rf "$pages"/page* "$pages/monochrome"
grep -q '^\[zvjcmod\]' "$ini" ||
  printf '\r\n[zvjcmod]\r\nForm=render\r\n[zvvkxout]\r\nPageFiles=%s\r\n' "$pages" >> "$ini"
step "zvhost print ZV-P4500 --document sample --monochrome (played to the port)"
"$host" print ZV-P4500 --document sample --monochrome
"$host" dump-port "$port" | tail -n 3
mkdir -p "$pages/monochrome"
mv "$pages"/page* "$pages/monochrome/"
step "zvhost print ZV-P4500 --document colour (in colour, played to the port)"
"$host" print ZV-P4500 --document colour
"$host" dump-port "$port" | tail -n 3
step "page pictures in $pages (the colour job's ink planes) and $pages/monochrome"
if command -v identify >/dev/null; then identify "$pages"/monochrome/page* "$pages"/page*; else ls -l "$pages" "$pages/monochrome"; fi
# The driver's UI as far as it is built: the main settings page and the
# confidential-job dialog made from the model's templates on the headless
# window system and rendered, and the watermarks the stamp dialogs list.
dialogs="$ZV_ROOT/dialogs"
mkdir -p "$dialogs"
for id in 1000 1238; do
  step "zvhost dialog-template ZV-P4500 $id --png $dialogs/dialog-$id.png"
  "$host" dialog-template ZV-P4500 "$id" --png "$dialogs/dialog-$id.png"
done
step "zvhost stamps ZV-P4500"
"$host" stamps ZV-P4500
# The document property sheet an application opens: every page visited,
# then OK; each page rendered once shown, the edited DEVMODE written.
sheet="$ZV_ROOT/sheet"
mkdir -p "$sheet"
printf 'page 1\npage 2\npage 3\npage 4\npage 5\nclick 1\n' > "$sheet/visit-all.txt"
step "zvhost properties ZV-P4500 --script $sheet/visit-all.txt --png $sheet"
"$host" properties ZV-P4500 --script "$sheet/visit-all.txt" --png "$sheet" --out "$sheet/edited.devmode"
# The printer library's answer for the sample's network printer.
step "zvhost bidi 'ZV-P4500 Net' --device-id"
"$host" bidi "ZV-P4500 Net" --device-id
# The job arranger: the sample printed twice for it; its window adds both
# jobs to the combined job and shows the layout view, where a click on the
# first thumbnail and a Shift click on the tree's second page select two
# pages, the pages-per-sheet choice makes them one 2-up sheet and the third
# page is turned right; a picture after each step, and the combined job as
# text.
arranger="$ZV_ROOT/arranger"
rm -rf "$arranger"
mkdir -p "$arranger"
printf '%s\n' 'choose 1000 #0' 'click 1014' 'choose 1000 #1' 'click 1014' 'click 1012' \
  'drag 1004 225,100 1004 225,100' 'hold Shift' 'drag 1003 80,63 1003 80,63' 'choose 32783 #1' \
  'drag 1004 225,250 1004 225,250' 'command 32781' 'answer box no' > "$arranger/script.txt"
step "zvhost arrange run ZV-P4500 --jobs 2 --script $arranger/script.txt --png $arranger --dump $arranger/dump.txt"
"$host" arrange run ZV-P4500 --jobs 2 --script "$arranger/script.txt" --png "$arranger" --dump "$arranger/dump.txt" &
run=$!
for n in 1 2; do
  step "zvhost print ZV-P4500 --arranger --document sample (job $n for the arranger)"
  "$host" print ZV-P4500 --arranger --document sample
done
wait "$run"
cat "$arranger/dump.txt"
