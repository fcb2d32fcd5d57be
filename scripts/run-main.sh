#!/usr/bin/env bash
# The main job: set up, build, then run the package's longest path in a fresh
# root: install the sample driver and printers, draw the sample document on a
# printer DC (zvrender records it, zvspool frames the job in RKP and plays its
# pages through the job-control module to the port), then show the port's
# data and the document's recorded stream.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
host="$here/build/normal/tools/zvhost/zvhost"
export ZV_ROOT="${ZV_ROOT:-$here/var}"
step() { printf '\n=== %s\n' "$*"; }
step "zvhost demo"
"$host" demo
# The printer's stored DEVMODE is the driver's default; the renderer needs the
# printable area the UI library writes into a document's DEVMODE when the
# document is created, so the sample application prints with the sample's
# prepared document DEVMODE.
devmode="$here/samples/printer/ZV-P4500.devmode"
step "zvhost caps ZV-P4500"
"$host" caps ZV-P4500 --devmode "$devmode"
step "zvhost print ZV-P4500 --document sample"
"$host" print ZV-P4500 --document sample --devmode "$devmode"
port="$ZV_ROOT/c/ZVOutput/ZV-P4500.prn"
step "zvhost dump-port $port"
"$host" dump-port "$port"
stream="$ZV_ROOT/sample.spl"
step "zvhost print ZV-P4500 --document sample --record $stream"
"$host" print ZV-P4500 --document sample --devmode "$devmode" --record "$stream"
step "zvhost dump-stream $stream (summary)"
"$host" dump-stream "$stream" | tail -n 15
# Last, the pages themselves: the installed driver's job-control stand-in is
# switched to its rendering form, so the monochrome job's pages are played by
# the display-list player and the engine, and the output-module stand-in
# keeps each page's plane as a picture (turned a quarter, ink dark).
ini="$(find "$ZV_ROOT" -name ZVP4500.INI | head -n 1)"
pages="$ZV_ROOT/pages"
mkdir -p "$pages"
rm -f "$pages"/page*.pgm
grep -q '^\[zvjcmod\]' "$ini" ||
  printf '\r\n[zvjcmod]\r\nForm=render\r\n[zvvkxout]\r\nPageFiles=%s\r\n' "$pages" >> "$ini"
step "zvhost print ZV-P4500 --document sample --monochrome (played to the port)"
"$host" print ZV-P4500 --document sample --monochrome
"$host" dump-port "$port" | tail -n 3
step "page pictures in $pages"
if command -v identify >/dev/null; then identify "$pages"/page*.pgm; else ls -l "$pages"; fi
