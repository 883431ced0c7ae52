# Set-up, build and test on a fresh Debian machine: `make run`, `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-asan bench fuzz fuzz-smoke stress format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quelfin

# Core tests under AddressSanitizer + UndefinedBehaviorSanitizer first, then every test of the
# normal build (core, command line, desktop program offscreen); the last summary is the whole suite.
test: build test-asan
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUELFIN_GUI=OFF -DQUELFIN_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest -j $(JOBS) --output-on-failure --timeout 900 -LE gui

bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUELFIN_BENCH=ON $(BENCH_FLAGS) >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@tools/bench/run-bench.sh build-bench

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELFIN_GUI=OFF -DQUELFIN_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@tools/fuzz/run-fuzz.sh build-fuzz $${FUZZ_SECONDS:-60}

fuzz-smoke: build
	@cd $(BUILD) && ctest -L fuzzsmoke --output-on-failure

stress: build
	@tools/stress/run-stress.sh $(BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz
