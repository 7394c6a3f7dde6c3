#!/bin/sh
# tests/web_engine.sh: the WebAssembly engine under node as a program, for the protocol tests
# (TARSEL_ENGINE=tests/web_engine.sh). WEB_ENGINE_JS overrides the file (tarsel-single.js).
here=$(dirname "$0")
exec node "${WEB_ENGINE_JS:-$here/../build-web/tarsel.js}" "$@"
