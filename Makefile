# The two everyday commands:
#   make run   builds TALVEN and starts it on a fresh sample database
#   make test  builds twice (warnings as errors; sanitizers) and runs every test
# and, for developers: make bench, make format, make clean.

BUILD      ?= build
SAMPLE     := $(BUILD)/release/sample
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN  := -G Ninja

.PHONY: run test bench fuzz format clean check-deps build-release build-ci build-asan

check-deps:
	@tools/check-deps.sh

build-release: check-deps
	@cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEN_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/release --target talven talven-db

# A new copy of the sample database every time, inside the build folder, so
# the demo can be repeated and no one's own data is ever touched.
run: build-release
	@rm -rf $(SAMPLE) && mkdir -p $(SAMPLE)
	@$(BUILD)/release/tools/talven-db sample $(SAMPLE) >/dev/null
	@$(BUILD)/release/talven $(abspath $(SAMPLE))

build-ci: check-deps
	cmake -S . -B $(BUILD)/ci $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DTALVEN_BUILD_TESTS=ON
	cmake --build $(BUILD)/ci

build-asan: check-deps
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTALVEN_BUILD_TESTS=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
	cmake --build $(BUILD)/asan

test: build-ci build-asan
	cd $(BUILD)/ci && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/asan && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: check-deps
	cmake -S . -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTALVEN_BUILD_TESTS=OFF -DTALVEN_BUILD_BENCH=ON
	cmake --build $(BUILD)/bench
	$(BUILD)/bench/bench/talven_bench

# Not part of make test: runs each fuzz target for FUZZ_SECONDS (default 60).
FUZZ_SECONDS ?= 60
fuzz: check-deps
	CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTALVEN_BUILD_TESTS=OFF -DTALVEN_BUILD_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
	cmake --build $(BUILD)/fuzz --target load_fuzz dictionary_fuzz
	mkdir -p $(BUILD)/fuzz/corpus/load $(BUILD)/fuzz/corpus/dictionary
	$(BUILD)/fuzz/fuzz/load_fuzz -max_total_time=$(FUZZ_SECONDS) $(BUILD)/fuzz/corpus/load
	$(BUILD)/fuzz/fuzz/dictionary_fuzz -max_total_time=$(FUZZ_SECONDS) $(BUILD)/fuzz/corpus/dictionary

format:
	find src test_support tests tools bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
