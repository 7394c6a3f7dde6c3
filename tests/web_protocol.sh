#!/bin/sh
# tests/web_protocol.sh <test binary> <source dir>
# The protocol suite's core cases with the WebAssembly engine under node as the engine: each
# case starts `node build-web/tarsel.js` (through tests/web_engine.sh) instead of the native
# binary and talks to it over pipes. Left out: the cases that read the engine's files back from
# the disk (the log file, the hash file: in the browser build they live in the in-memory file
# system), that need more threads or "Hash" than the 32-bit build offers, or that time the
# native start-up. Exit 77 (skipped) when make web has not been run.
set -eu
bin=$1
src=$2
[ -f "$src/build-web/tarsel.js" ] || { echo "SKIPPED: no build-web/tarsel.js (run make web)"; exit 77; }
filter='UciSession.*:ThreadsUciSession.*:ThreadsProtocolSearch.*'
filter="$filter:-*LogFile*:*Log*Records*:*MctsHashAboveItsRange*:*HashResize*"
TARSEL_ENGINE="$src/tests/web_engine.sh" exec "$bin" --gtest_filter="$filter"
