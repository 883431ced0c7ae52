# Set-up, build and test on a fresh Debian machine: `make run`, `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?=

PREFIX ?= /usr/local
PACKAGE_BUILD ?= build-package

.PHONY: all deps configure build run test test-asan bench fuzz fuzz-smoke stress format clean \
	install package package-test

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

# Installs the programs, desktop entry, icon, manual pages and completion under $(PREFIX)
# (DESTDIR=... as usual for a staged install).
install: deps
	@cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build build-install -j $(JOBS) --target quelfin quelfin-convert quelfin_share
	@cmake --install build-install

# A Debian package of the same (build-package/quelfin_VERSION_ARCH.deb), built with Debian's
# hardening flags.
package: deps
	@CXXFLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) \
		$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)" \
		LDFLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" \
		cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
		>/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target quelfin quelfin-convert quelfin_share
	@cd $(PACKAGE_BUILD) && cpack -G DEB >/dev/null && ls -1 $$PWD/quelfin_*.deb

# Installs the package into a fresh Debian 12 root and uses both programs there; lintian's
# verdict on the package. Needs root and the network to the package archive; takes minutes.
package-test: package
	@scripts/install-deps package
	@scripts/package-test $(PACKAGE_BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz build-install $(PACKAGE_BUILD)
