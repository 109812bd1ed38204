# The two everyday commands:
#   make run   builds TALVEN and starts it on a fresh sample database
#   make test  builds three times (warnings as errors with g++ and with clang;
#              sanitizers) and runs every test
# and, for developers: make bench, make fuzz, make format, make clean.
#
# Every build's settings live in CMakePresets.json, so `cmake --preset ci`
# by hand builds exactly what make does. This file adds only where the
# build folders are (BUILD), how many jobs run at once and which Debian
# packages each target needs.

BUILD      ?= build
SAMPLE     := $(BUILD)/release/sample
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# What each target needs. tools/check-deps.sh installs what is missing when
# run as root, and otherwise prints the command that does.
RUN_PACKAGES    := cmake ninja-build g++ libncurses-dev
TEST_PACKAGES   := $(RUN_PACKAGES) libgtest-dev tmux clang
BENCH_PACKAGES  := $(RUN_PACKAGES) libbenchmark-dev
FUZZ_PACKAGES   := cmake ninja-build libncurses-dev clang libclang-rt-dev
FORMAT_PACKAGES := clang-format

# $(call configure,PRESET) and so on: one preset in $(BUILD)/PRESET.
configure = cmake --preset $(1) -B $(BUILD)/$(1)
compile   = cmake --build $(BUILD)/$(1) -j $(JOBS)
run-tests = ctest --preset $(1) --test-dir $(BUILD)/$(1) -j $(JOBS)

.PHONY: run test bench fuzz format clean check-deps deps-run deps-test deps-bench deps-fuzz \
        build-release build-ci build-asan build-clang

deps-run:
	@tools/check-deps.sh $(RUN_PACKAGES)
deps-test:
	@tools/check-deps.sh $(TEST_PACKAGES)
deps-bench:
	@tools/check-deps.sh $(BENCH_PACKAGES)
deps-fuzz:
	@tools/check-deps.sh $(FUZZ_PACKAGES)

# Everything that run, test and bench need.
check-deps:
	@tools/check-deps.sh $(sort $(RUN_PACKAGES) $(TEST_PACKAGES) $(BENCH_PACKAGES))

build-release: deps-run
	@$(call configure,release) >/dev/null
	@$(call compile,release) --target talven talven-db

# A new copy of the sample database every time, inside the build folder, so
# the demo can be repeated and no one's own data is ever touched. It gets the
# starter dictionary and the lines that fix its accented capitals, so that
# the dictionary (and talven-db preview) have something to show.
run: build-release
	@rm -rf $(SAMPLE) && mkdir -p $(SAMPLE)
	@$(BUILD)/release/tools/talven-db sample $(SAMPLE) >/dev/null
	@$(BUILD)/release/tools/talven-db dictionary $(SAMPLE) --install >/dev/null
	@$(BUILD)/release/tools/talven-db dictionary $(SAMPLE) --suggest >> $(SAMPLE)/TALVEN.DCT
	@$(BUILD)/release/talven $(abspath $(SAMPLE))

build-ci build-asan build-clang: build-%: deps-test
	$(call configure,$*)
	$(call compile,$*)

# clang goes first: it is the quickest build and finds warnings g++ does not.
test: build-clang build-ci build-asan
	$(call run-tests,clang)
	$(call run-tests,ci)
	$(call run-tests,asan)

bench: deps-bench
	$(call configure,bench)
	$(call compile,bench)
	$(BUILD)/bench/bench/talven_bench

# Not part of make test: runs each fuzz target for FUZZ_SECONDS (default 60).
FUZZ_SECONDS ?= 60
fuzz: deps-fuzz
	$(call configure,fuzz)
	$(call compile,fuzz) --target load_fuzz dictionary_fuzz
	mkdir -p $(BUILD)/fuzz/corpus/load $(BUILD)/fuzz/corpus/dictionary
	$(BUILD)/fuzz/fuzz/load_fuzz -max_total_time=$(FUZZ_SECONDS) $(BUILD)/fuzz/corpus/load
	$(BUILD)/fuzz/fuzz/dictionary_fuzz -max_total_time=$(FUZZ_SECONDS) $(BUILD)/fuzz/corpus/dictionary

format:
	@tools/check-deps.sh $(FORMAT_PACKAGES)
	find src test_support tests tools bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
