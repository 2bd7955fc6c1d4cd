# Entry points. `make test` and `make run` do all the set-up on a fresh Debian 12 machine.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# What `make run` needs: the launcher, the application it starts and the simulated sign; with the
# icon pictures, also everything that `cmake --install` installs.
RUN_TARGETS = kelvaro kelvaro-app kelvaro-sign-simulator kelvaro-icons

.PHONY: all deps deps-tests configure build build-asan test test-plain test-asan run format clean

all: build

deps:
	./scripts/install-deps.sh

# Adds what only the tests use: the Symbola font, clang for the sanitizer build, a headless Wayland
# desktop (weston, XWayland, Qt's Wayland platform) and lintian.
deps-tests:
	./scripts/install-deps.sh --for-tests

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARO_WARNINGS_AS_ERRORS=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The sanitizer build uses clang and the plain one the default compiler (g++), so both compilers
# build every change.
build-asan: deps-tests
	CXX=clang++ cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
		-DKELVARO_WARNINGS_AS_ERRORS=ON -DKELVARO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

# The whole suite, then once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-plain test-asan

test-plain: deps-tests build
	./scripts/run-tests.sh $(BUILD_DIR)

test-asan: build-asan
	./scripts/run-tests.sh $(ASAN_BUILD_DIR)

# Builds only what it runs; the tests come with `make test`.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	./scripts/run-with-simulator.sh $(BUILD_DIR)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)
