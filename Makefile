# Set-up, build and test on a fresh Debian machine: `make run`, `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=

PREFIX ?= /usr/local
PACKAGE_BUILD ?= build-package

.PHONY: all deps configure build run test test-asan test-tsan format-check bench fuzz fuzz-smoke \
	stress arm-check format clean \
	install package package-test

all: build

deps:
	@scripts/install-deps

# The normal build through the dev preset (RelWithDebInfo, warnings as errors).
configure: deps
	@cmake --preset dev $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build --preset dev -j $(JOBS)

run: build
	./$(BUILD)/quelfin

# Everything before the normal run of every test, so that its CTest summary comes last: the
# format of every source, the whole suite under AddressSanitizer and UBSan (the desktop program
# included), the threaded converter under ThreadSanitizer.
test: build format-check test-asan test-tsan
	@ctest --preset dev -j $(JOBS)

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS)

# The vector code compiled for 64-bit ARM with the cross compiler (it builds; nothing runs).
arm-check:
	@scripts/install-deps arm
	@tools/arm-check.sh

# The tracked sources where the tree is a git repository, the source folders' otherwise.
format-check: deps
	@scripts/sources | xargs -d '\n' clang-format --dry-run -Werror

bench: deps
	@cmake --preset bench $(BENCH_FLAGS) >/dev/null
	@cmake --build --preset bench -j $(JOBS)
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

# The Debian packages of the same, built with Debian's hardening flags: the command line alone
# (build-package/quelfin-convert_VERSION_ARCH.deb) and the desktop program, which depends on it
# (build-package/quelfin_VERSION_ARCH.deb).
package: deps
	@CXXFLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) \
		$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)" \
		LDFLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" \
		cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
		>/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target quelfin quelfin-convert quelfin_share
	@cd $(PACKAGE_BUILD) && rm -f quelfin*.deb && cpack -G DEB >/dev/null && ls -1 $$PWD/quelfin*.deb

# Installs the packages into a fresh Debian 12 root as a user meets them, the command line's
# alone first, and uses both programs there; lintian's verdict on both. Needs root and the
# network to the package archive; takes minutes.
package-test: package
	@scripts/install-deps package
	@scripts/package-test $(PACKAGE_BUILD)

format: deps
	@scripts/sources | xargs -d '\n' clang-format -i

clean:
	rm -rf $(BUILD) build-asan build-tsan build-release build-bench build-fuzz build-install $(PACKAGE_BUILD)
