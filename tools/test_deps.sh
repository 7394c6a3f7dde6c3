#!/bin/sh
# tools/test_deps.sh check|test|fuzz: makes sure what the test targets need is installed.
#   check: CMake, a C++ compiler and GoogleTest (the fast suite)
#   test:  also clang with its libFuzzer and sanitizer runtimes (the clang build and the fuzz
#          targets), Debian's stockfish (the tablebase play-out's opponent), gnuchess-book (the
#          book game), Node.js with npm and the game test's npm packages (tests/games),
#          emscripten and chromium with the page's npm packages (web: make web and the browser
#          tests), the ARM64 cross compiler and qemu-user (the portable build under emulation)
#   fuzz:  CMake and clang with its runtimes (make fuzz)
# Run as root on a Debian machine, it installs the missing packages with apt-get; otherwise it
# names them with the one command that installs them and fails, so a test run never starts half
# equipped. The npm packages are installed in either case (npm ci, no root needed).
set -eu
level=${1:-test}
cd "$(dirname "$0")/.."

missing=""
need() { missing="$missing $1"; }
have() { command -v "$1" >/dev/null 2>&1; }
# A Debian package by name where dpkg can tell; elsewhere the file it would have installed.
have_pkg() {
  if have dpkg-query; then
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
  else
    [ -e "$2" ]
  fi
}

# clang's libFuzzer and sanitizer runtimes come in a package of their own, named after clang's
# major version (libclang-rt-14-dev for clang 14); before clang is there, the one that goes with
# Debian's default clang.
need_clang() {
  if ! have clang++; then
    need clang
    need libclang-rt-dev
    return
  fi
  runtime_dir=$(clang++ --print-runtime-dir 2>/dev/null || true)
  if [ -z "$runtime_dir" ] || [ ! -e "$runtime_dir/libclang_rt.fuzzer-$(uname -m).a" ]; then
    major=$(clang++ --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
    need "libclang-rt-${major:-14}-dev"
  fi
}

have cmake || need cmake
have make || need make
if [ "$level" != fuzz ]; then
  have "${CXX:-g++}" || have g++ || need g++
  have_pkg libgtest-dev /usr/include/gtest/gtest.h || need libgtest-dev
fi
[ "$level" = check ] || need_clang
if [ "$level" = test ]; then
  have stockfish || [ -x /usr/games/stockfish ] || need stockfish
  have_pkg gnuchess-book /usr/share/games/gnuchess/book.bin || need gnuchess-book
  # Node.js may come from outside Debian with its own npm; Debian's packages only when absent.
  have node || need nodejs
  have npm || need npm
  # The WebAssembly engine and its browser tests, the ARM cross build and the processor models.
  have emcc || need emscripten
  have chromium || need chromium
  have aarch64-linux-gnu-g++ || need g++-aarch64-linux-gnu
  { have qemu-aarch64 && have qemu-x86_64; } || need qemu-user
fi

if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ] && have apt-get; then
    echo "Installing the packages the tests need:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq $missing
  else
    echo "The tests need packages that are not installed:$missing" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
  fi
fi

if [ "$level" = test ] && [ ! -d tests/games/node_modules/node-uci ]; then
  echo "Installing the game test's npm packages (tests/games)"
  (cd tests/games && npm ci --no-audit --no-fund)
fi
if [ "$level" = test ] && [ ! -d web/node_modules/puppeteer-core ]; then
  echo "Installing the page's and the browser test's npm packages (web)"
  (cd web && npm ci --no-audit --no-fund)
fi
exit 0
