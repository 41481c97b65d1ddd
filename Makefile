# Set-up, build and tests; every target installs what is missing first.
BUILD        ?= build
BUILD_SAN    ?= build-sanitize
BUILD_TSAN   ?= build-tsan
BUILD_FUZZ   ?= build-fuzz
BUILD_WIN    ?= build-windows
FUZZ_SECONDS ?= 60
JOBS         ?= $(shell nproc)

.PHONY: deps configure build test run run-updater test-sanitize test-windows fuzz bench clean

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Opens the device-catalog editor through the stand-in host, after installing the first catalog
# for a user who has none; without a display the host prints the catalogs instead.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target catalib catalib_host first_catalog
	$(BUILD)/data/firstcatalog install $(BUILD)/data
	$(BUILD)/host/catalib_host $(BUILD)/editor/catalib/libcatalib.so

# A whole update run against a loopback server holding the first catalogs, in a registry and
# documents folder of its own.
run-updater: configure
	cmake --build $(BUILD) -j $(JOBS) --target ravindo_update_base first_catalog
	updater/run-updater $(BUILD)

# Every test, the windows offscreen, under AddressSanitizer and UndefinedBehaviorSanitizer; CTest
# gives them the options and leak suppressions of tests/sanitize/. Then the Qt-free core under
# ThreadSanitizer, with no copy elided, so that a result read from a thread's variable before the
# join races whatever the compiler.
test-sanitize: deps
	cmake -S . -B $(BUILD_SAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCATALIB_SANITIZE=ON -DCATALIB_GUI=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCATALIB_GUI=OFF \
	    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-elide-constructors" \
	    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	ctest --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS) -L core

# libFuzzer targets of the file readers, each run for FUZZ_SECONDS; any finding fails.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCATALIB_FUZZ=ON -DCATALIB_GUI=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzzers
	tests/fuzz/run-fuzzers $(BUILD_FUZZ) $(FUZZ_SECONDS)

# The Qt-free core cross-built for 64-bit Windows, its tests run under Wine.
test-windows:
	scripts/test-windows $(BUILD_WIN)

bench: build
	cmake --build $(BUILD) --target benchmarks
	for b in $(BUILD)/bench/bench_*; do $$b; done

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(BUILD_FUZZ) $(BUILD_WIN)
