# Wraps CMake. Release binaries: build/tarsel (BMI2) and build/tarsel-popcnt (POPCNT only).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test test-release test-asan test-tsan test-deep bench clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

run: build
	./build/tarsel

# Every test: the release build (fast and deep suites), then AddressSanitizer with UBSan over
# the fast suite, then ThreadSanitizer over the threaded paths.
test: test-release test-asan test-tsan

test-release: build
	cd build && ctest --output-on-failure -L 'fast|deep|script'

test-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_SANITIZE=address -DTARSEL_BOTH_VARIANTS=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -L fast

test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_SANITIZE=thread -DTARSEL_BOTH_VARIANTS=OFF
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -L threads

bench: build
	./tools/run_bench.sh

clean:
	rm -rf build build-asan build-tsan
