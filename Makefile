# The README's commands. Everything goes through CMake; this file only names the steps.
#   make demo       build revori and kiv-sim only, then run revori against kiv-sim in a throw-away
#                   runtime directory
#   make test       build everything, then run every test through CTest (GoogleTest required)
#   make bench      build the benchmarks and run them (figures in doc/performance.md; Google
#                   Benchmark required)
#   make install    build what is installed, then install it into PREFIX (default /usr/local),
#                   honouring DESTDIR: the programs, man pages, completions and documents
#   make package    build a .deb with CPack
#   make dist       write revori-VERSION.tar.gz, the committed tree, for building without git
#   make distcheck  build and test that tarball elsewhere; its .deb must equal this tree's
#                   (with SANITIZE=1, its tests run under the sanitizers)
#   make fuzz       run each libFuzzer target for FUZZ_SECONDS (default 60)
#   make test-cross ARCH=aarch64|s390x   build for that machine, run its tests under qemu-user
#   make test-scalar  the same tests on this machine with REVORI_SIMD=OFF (no SSE2 paths)
#   make release    build-release/revori-VERSION-MACHINE-linux.tar.gz for x86_64, aarch64 and
#                   s390x (static programs, pages, completions, documents), and SHA256SUMS
#   make test-release  check and run those, then build them again from `make dist`: same bytes
#   make rpm        the RPM and source RPM from packaging/'s RPM recipe and `make dist`, in build-rpm/
#   make test-rpm   rpmlint, then the RPM installed into a scratch root and removed again
#   make pkgbuild   build-arch/PKGBUILD: packaging/PKGBUILD with the checksum of `make dist`
#   make arch       the Arch package that makepkg builds from it, in build-arch/
#   make test-arch  its files against the .deb's, and its programs run
# SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer (clang) in build-sanitize/.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
BUILD_TYPE ?= Release
FUZZ_SECONDS ?= 60
# Whether the tests are built: AUTO builds them when GoogleTest is there, so that the programs
# build without it (cmake/test_framework.cmake); the targets that run the tests require it.
REVORI_TESTS ?= AUTO
VERSION := ${shell sed -n 's/^project(revori VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt}

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DREVORI_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
else
BUILD_DIR ?= build
endif

# Recipes do not get these in their environment, though make exports variables given on its
# command line: a script that runs a make of its own in an unpacked tarball (distcheck,
# releasecheck) must not hand it this one's settings, and it unsets MAKEFLAGS for the same reason.
unexport SANITIZE BUILD_DIR BUILD_TYPE CMAKE_FLAGS PREFIX REVORI_TESTS

.PHONY: all build configure deps test demo bench install package dist distcheck fuzz clean

all: build

deps:
	@bash tools/install-deps.sh $(DEPS_FLAGS)

configure:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DREVORI_TESTS=$(REVORI_TESTS) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The tests' configuration stops, naming the package, when GoogleTest is missing after deps
# (which installs it where it can); and an empty run fails rather than passing.
test: REVORI_TESTS = ON
test: deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS)

# The demo builds two programs, where the whole tree with its tests takes several times as long.
# The build's log goes to a file, shown when the build fails; the screen shows its progress
# (tools/build-progress.sh), then the demo, which fits one screen.
DEMO_LOG = $(BUILD_DIR)/demo-build.log
demo:
	@echo "Building revori and kiv-sim (log: $(DEMO_LOG))"
	@mkdir -p $(BUILD_DIR)
	@rm -f $(DEMO_LOG)
	@bash tools/build-progress.sh $(DEMO_LOG) -- $(MAKE) --no-print-directory configure
	@bash tools/build-progress.sh $(DEMO_LOG) revori kiv-sim -- \
	  cmake --build $(BUILD_DIR) -j $(JOBS) --target revori kiv-sim
	@bash tools/demo.sh $(BUILD_DIR)

bench: DEPS_FLAGS = --bench
bench: deps
	$(MAKE) build BUILD_DIR=build-bench CMAKE_FLAGS="$(CMAKE_FLAGS) -DREVORI_BENCH=ON -DREVORI_TESTS=OFF"
	bash bench/run.sh build-bench

# Only what is installed is built: the programs and the generated pages and completions.
install: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target revori kiv-sim revori_generated
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# umask 022, as dpkg-buildpackage sets it: CPack gives the .deb's ar members the modes of its
# temporary files, so another umask would give other bytes.
package: build
	cd $(BUILD_DIR) && umask 022 && cpack -G DEB

# The tree of the last commit, as git archive writes it; what is not committed is not in it.
dist:
	@[ "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$(CURDIR)" ] || \
	  { echo "make dist packs the committed tree, so it needs a git checkout" >&2; exit 1; }
	git archive --format=tar.gz --prefix=revori-$(VERSION)/ -o revori-$(VERSION).tar.gz HEAD
	@git diff --quiet HEAD || echo "note: uncommitted changes are not in revori-$(VERSION).tar.gz"

# With SANITIZE=1 the unpacked tree's tests run under the sanitizers; the two packages are
# always those of plain builds, so this tree's is made in build/ then.
distcheck: dist
ifeq ($(SANITIZE),1)
	bash tools/distcheck.sh revori-$(VERSION).tar.gz build --sanitize
else
	bash tools/distcheck.sh revori-$(VERSION).tar.gz $(BUILD_DIR)
endif

fuzz:
	$(MAKE) build BUILD_DIR=build-fuzz CMAKE_FLAGS="-DREVORI_FUZZ=ON -DREVORI_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
	bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# Debian's cross compiler and qemu-user, with the toolchain file of cmake/toolchains/; the tests
# that need the host's own tools (label `host`) are not built there. `make release` builds its
# programs in the same directory with the tests off, so they are turned on here.
.PHONY: test-cross
test-cross:
	@bash tools/install-deps.sh --cross $(ARCH)
	cmake -S . -B build-cross-$(ARCH) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(ARCH).cmake \
	  -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DREVORI_TESTS=ON $(CMAKE_FLAGS)
	cmake --build build-cross-$(ARCH) -j $(JOBS)
	ctest --test-dir build-cross-$(ARCH) --output-on-failure --no-tests=error -j $(JOBS) -LE host

# The plain twins of the SSE2 paths, which other machines run, run on x86-64 too.
.PHONY: test-scalar
test-scalar:
	$(MAKE) build BUILD_DIR=build-scalar REVORI_TESTS=ON CMAKE_FLAGS="$(CMAKE_FLAGS) -DREVORI_SIMD=OFF"
	ctest --test-dir build-scalar --output-on-failure --no-tests=error -j $(JOBS) -LE host

# The release tarballs: doc/testing.md, "Release tarballs, the RPM and the Arch package".
.PHONY: release test-release
release:
	@bash tools/install-deps.sh --cross aarch64 --cross s390x
	JOBS=$(JOBS) bash tools/release.sh $(VERSION) build-release

test-release: release dist
	bash tests/package/release_test.sh build-release $(VERSION)
	bash tools/releasecheck.sh revori-$(VERSION).tar.gz build-release

# The RPM and the Arch package, built from the source tarball as distributions build them.
.PHONY: rpm test-rpm pkgbuild arch test-arch
rpm: DEPS_FLAGS = --packages
rpm: deps dist
	bash tools/rpm.sh revori-$(VERSION).tar.gz build-rpm

test-rpm: rpm
	bash tests/package/rpm_test.sh build-rpm $(VERSION)

pkgbuild: dist
	bash tools/arch.sh --pkgbuild-only revori-$(VERSION).tar.gz build-arch

arch: DEPS_FLAGS = --packages
arch: deps dist
	JOBS=$(JOBS) bash tools/arch.sh revori-$(VERSION).tar.gz build-arch

test-arch: arch package
	bash tests/package/arch_test.sh build-arch $(VERSION) \
	  $(BUILD_DIR)/revori_$(VERSION)_$$(dpkg --print-architecture).deb

clean:
	rm -rf build build-sanitize build-bench build-fuzz build-cross-* build-scalar build-release \
	  build-rpm build-arch
