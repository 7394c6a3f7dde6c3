# Wraps CMake. Release binaries: build/tarsel (BMI2) and build/tarsel-popcnt (POPCNT only).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
CLANGXX ?= $(shell command -v clang++ 2>/dev/null)

.PHONY: all build run test test-release test-asan test-tsan test-clang test-deep games-deps bench install clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

run: build
	./build/tarsel

# Every test: the release build (fast and deep suites, the bench signature and the games through
# a third-party UCI client), then AddressSanitizer with UBSan over the fast suite, ThreadSanitizer
# over the threaded paths, and the fast suite built with clang when clang is installed.
test: test-release test-asan test-tsan test-clang

# The game test drives the engine through the npm packages node-uci and chess.js. They are
# installed here when npm is present, so a fresh clone runs the test too; without Node.js the
# test is reported as skipped, with the reason, by CTest.
games-deps:
	@if [ -d tests/games/node_modules/node-uci ]; then :; \
	elif command -v npm >/dev/null 2>&1 && command -v node >/dev/null 2>&1; then \
	  echo "Installing the game test's npm packages (tests/games)"; \
	  (cd tests/games && npm ci --no-audit --no-fund) || \
	    echo "npm ci failed: the game test through the UCI client will be skipped"; \
	else \
	  echo "node/npm not found: the game test through the UCI client will be skipped"; \
	fi

# ctest -j runs the test shards side by side; the game scripts run alone, since their clocks
# must not share the processor with other tests.
test-release: games-deps build
	cd build && ctest -j $(JOBS) --output-on-failure -L 'fast|deep|script'

test-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_SANITIZE=address -DTARSEL_BOTH_VARIANTS=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest -j $(JOBS) --output-on-failure -L fast

test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_SANITIZE=thread -DTARSEL_BOTH_VARIANTS=OFF
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest -j $(JOBS) --output-on-failure -L threads

# Both variants built by clang, checked by the fast suite of the BMI2 build (the two variants
# share every source but the slider indexing, which the GCC build already runs in both).
test-clang:
	@if [ -z "$(CLANGXX)" ]; then echo "clang++ not found: the clang build is skipped"; else \
	  cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CLANGXX) && \
	  cmake --build build-clang -j $(JOBS) --target tarsel tarsel-popcnt tarsel_tests && \
	  cd build-clang && ctest -j $(JOBS) --output-on-failure -R '^tarsel_tests_fast_'; fi

bench: build
	./tools/run_bench.sh

# Puts both engines on the PATH for a GUI: $(PREFIX)/bin/tarsel and $(PREFIX)/bin/tarsel-popcnt.
install: build
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 755 build/tarsel build/tarsel-popcnt $(DESTDIR)$(PREFIX)/bin/

clean:
	rm -rf build build-asan build-tsan build-clang
