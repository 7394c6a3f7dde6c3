# Two ways in.
#
# With CMake (contributors): release binaries build/tarsel (BMI2) and build/tarsel-popcnt
# (POPCNT only).
#   make run      builds both engines and starts build/tarsel (needs g++, make and CMake only)
#   make test     installs what the tests need (as root), builds everything, runs every test
#   make web      the WebAssembly engine and its page in build-web/ (needs emscripten, node, npm)
#   make run-web  serves build-web/ at http://127.0.0.1:8080/
#   make check    the release build's fast suite: the edit-test loop
#   make bench    perft and search speeds of both engines
#   make fuzz     builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (60)
#
# Without CMake (a test farm, a packager): make EXE=<path> [CXX=g++|clang++]
# [VARIANT=bmi2|popcnt|portable] compiles one engine straight from the sources with make and a
# C++ compiler only; without VARIANT, the fastest build this processor runs (BMI2, else POPCNT,
# else portable). A cross compiler gets the portable build:
#   make EXE=tarsel-arm64 CXX=aarch64-linux-gnu-g++ LDFLAGS=-static
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
CLANGXX ?= $(shell command -v clang++ 2>/dev/null)
FUZZ_SECONDS ?= 60

ifdef EXE
.DEFAULT_GOAL := $(EXE)
else
.DEFAULT_GOAL := all
endif

.PHONY: all build engines run configure-tests test check test-deps check-deps fuzz-deps test-release \
        test-asan test-tsan test-clang fuzz-build fuzz test-fuzz bench install clean web web-check run-web \
        test-web

all: build

# --- CMake builds -------------------------------------------------------------------------------

# The tests are configured only when GoogleTest is installed (CMake's TARSEL_TESTS=AUTO), so the
# engine build never needs it.
build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

engines:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target tarsel tarsel-popcnt

run: engines
	./build/tarsel

# Every test: the release build (fast and deep suites, the bench signature, the build a test
# farm makes, and the games through a third-party UCI client), then AddressSanitizer with UBSan
# over the fast suite, ThreadSanitizer over the threaded paths, and the fast suite built with
# clang, and a few seconds of each fuzz target.
test: test-release test-web test-asan test-tsan test-clang test-fuzz

# tools/test_deps.sh installs what is missing when run as root, otherwise names the command.
test-deps:
	@sh tools/test_deps.sh test

check-deps:
	@sh tools/test_deps.sh check

fuzz-deps:
	@sh tools/test_deps.sh fuzz

configure-tests:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARSEL_TESTS=ON $(CMAKE_FLAGS)

# ctest -j runs the test shards side by side; the game scripts run alone, since their clocks
# must not share the processor with other tests.
test-release: test-deps configure-tests
	cmake --build build -j $(JOBS)
	cd build && ctest -j $(JOBS) --output-on-failure -L 'fast|deep|script'

# The WebAssembly engine (make web), then its tests (label "web"): the bench signature of both
# WebAssembly builds under node, the protocol suite's core cases under node, and the page in
# headless chromium, cross-origin isolated and not.
test-web: test-deps configure-tests
	$(MAKE) -j $(JOBS) web
	cmake --build build -j $(JOBS) --target tarsel tarsel_tests
	cd build && ctest --output-on-failure -L web

# The fast suite of the BMI2 build and the bench signature of both engines. The POPCNT build's
# suite and everything slow are left to `make test`.
check: check-deps configure-tests
	cmake --build build -j $(JOBS) --target tarsel tarsel-popcnt tarsel_tests
	cd build && ctest -j $(JOBS) --output-on-failure -R '^(tarsel_tests_fast_|bench_signature$$)'

test-asan: test-deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_SANITIZE=address -DTARSEL_BOTH_VARIANTS=OFF -DTARSEL_TESTS=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest -j $(JOBS) --output-on-failure -L fast

test-tsan: test-deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_SANITIZE=thread -DTARSEL_BOTH_VARIANTS=OFF -DTARSEL_TESTS=ON
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest -j $(JOBS) --output-on-failure -L threads

# Both variants built by clang, checked by the fast suite of the BMI2 build (the two variants
# share every source but the slider indexing, which the GCC build already runs in both).
test-clang: test-deps
	@if [ -z "$(CLANGXX)" ]; then echo "clang++ not found: the clang build is skipped"; else \
	  cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CLANGXX) -DTARSEL_TESTS=ON && \
	  cmake --build build-clang -j $(JOBS) --target tarsel tarsel-popcnt tarsel_tests && \
	  cd build-clang && ctest -j $(JOBS) --output-on-failure -R '^tarsel_tests_fast_'; fi

# The libFuzzer targets of tests/fuzz, built by clang with AddressSanitizer and UBSan in
# build-fuzz (only the instrumented BMI2 core and the targets), then run one after the other for
# FUZZ_SECONDS seconds each on scratch corpora in build-fuzz seeded from tests/fuzz/corpus. Prints
# each target's final figures; a crash, leak, undefined behaviour or hang fails the step.
# FUZZ_TARGETS picks some of them (default: all).
fuzz-build:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CLANGXX) -DTARSEL_FUZZ=ON -DTARSEL_BOTH_VARIANTS=OFF -DTARSEL_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

fuzz: fuzz-deps
	$(MAKE) fuzz-build
	sh tools/run_fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The brief run of `make test`: every target builds and runs a few seconds, so none rots. Fresh
# corpora from the seeds, so the run takes as long however far `make fuzz` has grown its own.
test-fuzz: test-deps
	$(MAKE) fuzz-build
	rm -rf build-fuzz/fuzz-corpus-brief
	FUZZ_CORPUS=build-fuzz/fuzz-corpus-brief sh tools/run_fuzz.sh build-fuzz 5

bench: build
	./tools/run_bench.sh

# Puts both engines on the PATH for a GUI: $(PREFIX)/bin/tarsel and $(PREFIX)/bin/tarsel-popcnt.
install: engines
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 755 build/tarsel build/tarsel-popcnt $(DESTDIR)$(PREFIX)/bin/

clean:
	rm -rf build build-asan build-tsan build-clang build-fuzz build-exe build-web

# --- The WebAssembly engine and its page ---------------------------------------------------------
# make web: build-web/tarsel.js + tarsel.wasm (+ tarsel.worker.js), the engine with Lazy SMP
# threads for cross-origin isolated pages and for node; build-web/tarsel-single.js + .wasm, one
# thread, for any page; and the analysis page (index.html, app.js, chess.js). Needs Debian's
# emscripten and Node.js with npm (the page's chess.js comes from web/node_modules, npm ci).
# make run-web: serves build-web/ at http://127.0.0.1:$(WEB_PORT)/ with the isolation headers.
EMXX ?= em++
WEB_PORT ?= 8080
WEB_DIR := build-web
WEB_SOURCES := $(wildcard engine/*.cpp board/*.cpp eval/*.cpp search/*.cpp mcts/*.cpp tt/*.cpp \
                          book/*.cpp tablebase/*.cpp)
WEB_CXXFLAGS := -std=c++20 -O3 -DNDEBUG -Wall -Wextra -DTARSEL_BMI2=0 -DTARSEL_PORTABLE=1 -I. \
                -fconstexpr-steps=2000000000 -MMD -MP
# Debian's emscripten runs its JavaScript tools with node and finds their npm modules (acorn)
# in Debian's folder, which a node from elsewhere does not search by itself.
WEB_ENV := NODE_PATH=$(if $(NODE_PATH),$(NODE_PATH):)/usr/share/nodejs
# Both builds: 32 MB of stack for the main thread, memory that grows from 64 MB up to 2 GB,
# the exported line entry points and the in-memory file system for the page's files.
WEB_LDFLAGS := -O3 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB \
               -sTOTAL_STACK=8MB -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 \
               -sEXPORTED_FUNCTIONS=_main,_tarsel_post_line,_tarsel_end_of_input \
               -sEXPORTED_RUNTIME_METHODS=ccall,FS --pre-js web/pre.js
# Threads: main() runs on a thread of its own, so the thread the page talks to stays free to
# pass messages and to start the search threads.
WEB_MT_FLAGS := -pthread
WEB_MT_LDFLAGS := -pthread -sPROXY_TO_PTHREAD -sDEFAULT_PTHREAD_STACK_SIZE=4MB
# One thread: the search hands the browser a turn now and then (emscripten_sleep, which
# Asyncify makes possible), so "stop" gets through.
WEB_ST_LDFLAGS := -sASYNCIFY -sASYNCIFY_STACK_SIZE=1048576 -sASYNCIFY_IMPORTS=[emscripten_sleep] -sASYNCIFY_IGNORE_INDIRECT \
                  -sASYNCIFY_ADD=@web/asyncify_add.json
WEB_MT_OBJECTS := $(patsubst %.cpp,$(WEB_DIR)/obj-mt/%.o,$(WEB_SOURCES))
WEB_ST_OBJECTS := $(patsubst %.cpp,$(WEB_DIR)/obj-st/%.o,$(WEB_SOURCES))
WEB_PAGE := $(WEB_DIR)/index.html $(WEB_DIR)/app.js $(WEB_DIR)/board.js $(WEB_DIR)/chess.js

web: web-check $(WEB_DIR)/tarsel.js $(WEB_DIR)/tarsel-single.js $(WEB_PAGE)

web-check:
	@command -v $(EMXX) >/dev/null 2>&1 || { \
	  echo "make web needs emscripten (and Node.js with npm for the page), from Debian:"; \
	  echo "  sudo apt-get install -y emscripten nodejs npm"; exit 1; }

$(WEB_DIR)/tarsel.js: $(WEB_MT_OBJECTS) web/pre.js
	$(WEB_ENV) $(EMXX) $(WEB_LDFLAGS) $(WEB_MT_LDFLAGS) -o $@ $(WEB_MT_OBJECTS)

$(WEB_DIR)/tarsel-single.js: $(WEB_ST_OBJECTS) web/pre.js web/asyncify_add.json
	$(WEB_ENV) $(EMXX) $(WEB_LDFLAGS) $(WEB_ST_LDFLAGS) -o $@ $(WEB_ST_OBJECTS)

$(WEB_DIR)/obj-mt/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(WEB_ENV) $(EMXX) $(WEB_CXXFLAGS) $(WEB_MT_FLAGS) -c $< -o $@

$(WEB_DIR)/obj-st/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(WEB_ENV) $(EMXX) $(WEB_CXXFLAGS) -c $< -o $@

$(WEB_DIR)/index.html: web/index.html
	@mkdir -p $(WEB_DIR)
	cp $< $@
$(WEB_DIR)/app.js: web/app.js
	@mkdir -p $(WEB_DIR)
	cp $< $@
$(WEB_DIR)/board.js: web/board.js
	@mkdir -p $(WEB_DIR)
	cp $< $@
# chess.js (legal moves, SAN, FEN and PGN for the page) from web/node_modules.
$(WEB_DIR)/chess.js: web/package-lock.json
	@mkdir -p $(WEB_DIR)
	[ -d web/node_modules/chess.js ] || (cd web && npm ci --no-audit --no-fund)
	cp web/node_modules/chess.js/dist/esm/chess.js $@

run-web: web
	node web/serve.js $(WEB_DIR) $(WEB_PORT)

ifneq ($(filter web run-web,$(MAKECMDGOALS)),)
-include $(WEB_MT_OBJECTS:.o=.d) $(WEB_ST_OBJECTS:.o=.d)
endif

# --- One engine with make and a compiler only ---------------------------------------------------
# The same flags as the CMake release build. Objects go to build-exe/<variant>-<compiler>, so a
# change of compiler or variant never links stale objects; -MMD keeps header dependencies.
ifdef EXE
# Without VARIANT the build suits the processor it runs on (a test farm's worker passes none):
# BMI2 where the compiler targets x86-64 and this processor has BMI2, else POPCNT where it has
# that, else portable. The processor is asked through the compiler (-march=native's predefined
# macros), which works wherever the compiler does; a cross compiler to another architecture
# always gets the portable build.
ifndef VARIANT
EXE_TARGET := $(shell $(CXX) -dumpmachine 2>/dev/null)
ifneq ($(filter x86_64-% amd64-%,$(EXE_TARGET)),)
EXE_NATIVE_MACROS := $(shell echo | $(CXX) -march=native -dM -E -x c++ - 2>/dev/null | grep -E '__(BMI2|POPCNT)__')
ifneq ($(findstring __BMI2__,$(EXE_NATIVE_MACROS)),)
VARIANT := bmi2
else ifneq ($(findstring __POPCNT__,$(EXE_NATIVE_MACROS)),)
VARIANT := popcnt
else
VARIANT := portable
endif
else
VARIANT := portable
endif
endif
ifeq ($(VARIANT),popcnt)
VARIANT_FLAGS := -DTARSEL_BMI2=0 -DTARSEL_PORTABLE=0 -mpopcnt
else ifeq ($(VARIANT),bmi2)
VARIANT_FLAGS := -DTARSEL_BMI2=1 -DTARSEL_PORTABLE=0 -mpopcnt -mbmi2
else ifeq ($(VARIANT),portable)
VARIANT_FLAGS := -DTARSEL_BMI2=0 -DTARSEL_PORTABLE=1
else
$(error VARIANT must be bmi2, popcnt or portable, not "$(VARIANT)")
endif

# The magic-bitboard and evaluation tables are built by the compiler; each compiler raises its
# evaluation budget under its own flag name.
ifneq ($(shell $(CXX) --version 2>/dev/null | grep -c clang),0)
CONSTEXPR_FLAGS := -fconstexpr-steps=2000000000
else
CONSTEXPR_FLAGS := -fconstexpr-ops-limit=4000000000 -fconstexpr-loop-limit=100000000
endif

# Position-dependent executables address their tables directly (a few per cent in move
# generation); macOS does not link them.
ifneq ($(shell uname -s),Darwin)
LAYOUT_COMPILE := -fno-pie
LAYOUT_LINK := -no-pie
endif

EXE_SOURCES := $(wildcard engine/*.cpp board/*.cpp eval/*.cpp search/*.cpp mcts/*.cpp tt/*.cpp \
                          book/*.cpp tablebase/*.cpp)
EXE_OBJDIR := build-exe/$(VARIANT)-$(subst /,_,$(firstword $(CXX)))
EXE_OBJECTS := $(patsubst %.cpp,$(EXE_OBJDIR)/%.o,$(EXE_SOURCES))
EXE_CXXFLAGS := -std=c++20 -O3 -DNDEBUG -Wall -Wextra $(VARIANT_FLAGS) -I. -pthread \
                $(LAYOUT_COMPILE) $(CONSTEXPR_FLAGS) -MMD -MP $(CXXFLAGS)

$(EXE): $(EXE_OBJECTS)
	@mkdir -p $(dir $@)
	$(CXX) -pthread $(LAYOUT_LINK) $(LDFLAGS) -o $@ $(EXE_OBJECTS) -lm

# The processor test runs before anything else and must not need the instructions it tests for.
ifneq ($(filter bmi2 popcnt,$(VARIANT)),)
$(EXE_OBJDIR)/engine/cpu_check.o: EXE_CXXFLAGS += -mno-bmi2 -mno-popcnt
endif

$(EXE_OBJDIR)/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(EXE_CXXFLAGS) -c $< -o $@

-include $(EXE_OBJECTS:.o=.d)
endif
