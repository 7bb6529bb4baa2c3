# Front door of the build. Every target installs what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Any sanitizer report fails the run.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# The benchmarks: a release build of their own, then the run ending in one table.
# The raw rows of every run go to build-bench/bench.json; the console shows the table.
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
              --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1
BENCH_OUT = --benchmark_out=build-bench/bench.json --benchmark_out_format=json
# The instruction counts: operations per side under Callgrind, after a warm-up.
INSTRUCTION_RUNS ?= 100
CALLGRIND_DIR = build-bench/callgrind

.PHONY: all deps build test demo test-asan test-tsan fuzz bench bench-build bench-instructions bench-chart \
        test-windows clean format lint

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: build
	@$(BUILD_DIR)/bin/remaccess-host

test-asan: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVM_SANITIZE=address >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@$(ASAN_ENV) ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test-tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVM_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@$(TSAN_ENV) ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

# libFuzzer targets, built with clang in their own tree and run one after the
# other, each for FUZZ_SECONDS from its seed corpus. New inputs go to the build
# tree, never into the repository's corpus; a crash leaves its input in
# build-fuzz/artifacts and fails the run.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = persist_path date_text attribute_value_text scenario
fuzz:
	@scripts/install-deps.sh clang libclang-rt-14-dev
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVM_SANITIZE=fuzzer -DVM_BUILD_TESTS=OFF -DVM_BUILD_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@mkdir -p build-fuzz/artifacts
	@for target in $(FUZZ_TARGETS); do \
	  echo "fuzz_$$target: $(FUZZ_SECONDS) s"; \
	  mkdir -p build-fuzz/corpus/$$target; \
	  $(ASAN_ENV) build-fuzz/bin/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/$$target- \
	    build-fuzz/corpus/$$target fuzz/corpus/$$target 2>build-fuzz/fuzz_$$target.log \
	  || { tail -n 60 build-fuzz/fuzz_$$target.log; exit 1; }; \
	  grep -E '^(stat::number_of_executed_units|stat::new_units_added)' build-fuzz/fuzz_$$target.log; \
	done

bench-build: deps
	@scripts/install-deps.sh valgrind
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVM_BUILD_BENCH=ON -DVM_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target remaccess_bench

bench: bench-build
	@build-bench/bin/remaccess_bench $(BENCH_ARGS) $(BENCH_OUT)

# One run under Callgrind (instrumentation off but between the client
# requests), then the dumps read back into build-bench/instructions.json.
bench-instructions: bench-build
	@rm -rf $(CALLGRIND_DIR) && mkdir -p $(CALLGRIND_DIR)
	@valgrind --tool=callgrind --instr-atstart=no --dump-line=no --compress-strings=no \
	  --callgrind-out-file=$(CALLGRIND_DIR)/callgrind.out \
	  build-bench/bin/remaccess_bench --instructions=$(INSTRUCTION_RUNS) \
	  >$(CALLGRIND_DIR)/valgrind.log 2>&1 || { tail -n 40 $(CALLGRIND_DIR)/valgrind.log; exit 1; }
	@build-bench/bin/remaccess_bench --instructions-report=$(CALLGRIND_DIR) \
	  --instructions-out=build-bench/instructions.json

# The chart of cost against model size in docs/, from build-bench/instructions.json.
bench-chart:
	@scripts/install-deps.sh gnuplot jq
	@bench/chart.sh build-bench/instructions.json docs/performance-growth.png

# The real target: the 32-bit Windows DLL, cross-built with MinGW-w64 and run
# under Wine. The cross dependencies and the Wine prefixes are cached in
# build-windows/deps; drive D: is a scratch folder emptied on every run. A
# test that hangs in Wine fails after 5 minutes instead of holding up the run.
# Wine itself has now and then crashed a test process at exit after the test
# had passed (twice, not reproduced since), so a failed test is run once more
# under Wine: only a failure that repeats fails the run.
WIN_BUILD ?= $(CURDIR)/build-windows
WIN_DEPS := $(WIN_BUILD)/deps
WIN_D_DRIVE := $(WIN_BUILD)/d_drive

test-windows: deps
	@rm -rf $(WIN_D_DRIVE)
	@scripts/windows-deps.sh $(WIN_DEPS) $(WIN_D_DRIVE)
	@cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-w64-mingw32.cmake \
	  -DWIN_DEPS_PREFIX=$(WIN_DEPS)/prefix >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)
	@ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS) --timeout 300 --repeat until-pass:2

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The formatting and the static checks of .clang-tidy over every source the
# main build compiles (module, stand-ins, simulator, tests); any finding fails.
lint: build
	@scripts/install-deps.sh clang-format clang-tidy
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@run-clang-tidy -quiet -p $(BUILD_DIR) -j $(JOBS) >$(BUILD_DIR)/clang-tidy.log 2>&1 || \
	  { grep -E 'warning:|error:' $(BUILD_DIR)/clang-tidy.log; exit 1; }

clean:
	@rm -rf $(BUILD_DIR) build-asan build-tsan build-bench build-fuzz build-windows
