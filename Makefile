# Front door of the build. Every target installs what is missing first. The
# build trees are those of CMakePresets.json (build, build-asan, build-tsan,
# build-assertions, build-bench, build-fuzz, build-windows), so an IDE that opens a preset and
# the command line build the same tree. `make help` lists the targets.
BUILD_DIR := build
# Empty: the preset's build type (RelWithDebInfo; Release for bench, windows).
BUILD_TYPE ?=
JOBS ?= $(shell nproc)
CONFIGURE_OPTIONS = $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE))

# The benchmarks: a release build of their own, then the run ending in one table.
# The raw rows of every run go to build-bench/bench.json; the console shows the table.
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
              --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1
BENCH_OUT = --benchmark_out=build-bench/bench.json --benchmark_out_format=json
# The instruction counts: operations per side under Callgrind, after a warm-up.
INSTRUCTION_RUNS ?= 100
CALLGRIND_DIR = build-bench/callgrind

.PHONY: all help deps build test demo test-asan test-tsan test-assertions fuzz bench bench-build \
        bench-clang bench-instructions bench-doc bench-chart test-windows docs package clean format lint

all: build

help: ## this list
	@echo "make TARGET [JOBS=n] [BUILD_TYPE=...]; the build trees are the presets of CMakePresets.json"
	@grep -E '^[a-z-]+:.*## ' $(MAKEFILE_LIST) | sed 's/:.*## /\t/' | awk -F'\t' '{ printf "  %-14s %s\n", $$1, $$2 }'

deps: ## install the missing Debian packages (scripts/install-deps.sh)
	@scripts/install-deps.sh

build: deps ## configure and build the default preset (build/)
	@cmake --preset default $(CONFIGURE_OPTIONS) >/dev/null
	@cmake --build --preset default -j $(JOBS)

test: build ## build, then run every test of build/ (ctest -L <label> for one kind)
	@ctest --preset default -j $(JOBS)

demo: build ## run the controller simulator on its built-in sample
	@$(BUILD_DIR)/bin/remaccess-host

# Any sanitizer report fails the run (the test presets set the options).
# CTest runs each test in a process of its own; the test programs are also
# run whole, every test in one process, so that state one test leaves behind
# for the next (a use after free, a leak, a stand-in not reset) is seen too.
# They run where CTest runs them, in the build's tests folder, with the
# options of the presets (ASAN_ENV below).
TEST_PROGRAMS = platform_tests unit_tests reliability_tests acceptance_tests host_tests

test-asan: deps ## every test under AddressSanitizer and UBSan (build-asan/), then each test program whole
	@cmake --preset asan $(CONFIGURE_OPTIONS) >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)
	@for program in $(TEST_PROGRAMS); do \
	  echo "$$program: every test in one process"; \
	  (cd build-asan/tests && $(ASAN_ENV) ../bin/$$program --gtest_brief=1) || exit 1; \
	done

test-tsan: deps ## every test under ThreadSanitizer (build-tsan/)
	@cmake --preset tsan $(CONFIGURE_OPTIONS) >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS)

# The unit tests with the standard library's checked containers and
# iterators (build-assertions/): an index one past a vector's end aborts the
# test, where the plain and the sanitizer builds read the vector's spare
# capacity unseen.
test-assertions: deps ## the unit tests built with -D_GLIBCXX_ASSERTIONS (build-assertions/)
	@cmake --preset assertions $(CONFIGURE_OPTIONS) >/dev/null
	@cmake --build --preset assertions -j $(JOBS)
	@ctest --preset assertions -j $(JOBS)

# libFuzzer targets, built with clang in their own tree and run one after the
# other, each for FUZZ_SECONDS from its seed corpus. New inputs go to the build
# tree, never into the repository's corpus; a crash leaves its input in
# build-fuzz/artifacts and fails the run.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = persist_path date_text attribute_value_text scenario model_json output_path
# The same options as the fuzz test preset.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fuzz: ## libFuzzer targets (clang, build-fuzz/), each for FUZZ_SECONDS (60)
	@scripts/install-deps.sh clang libclang-rt-14-dev
	@cmake --preset fuzz $(CONFIGURE_OPTIONS) >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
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

bench-build: deps ## release build of the benchmarks (build-bench/)
	@scripts/install-deps.sh valgrind
	@cmake --preset bench $(CONFIGURE_OPTIONS) >/dev/null
	@cmake --build --preset bench -j $(JOBS)

# The benchmark binary built with Clang as well, and its call comparison run:
# a construct the two compilers read apart (a braced list of one element)
# changes what the benchmarks measure, and that comparison sees it.
bench-clang: deps ## the benchmarks built with Clang (build-bench-clang/), their call comparison run
	@scripts/install-deps.sh clang
	@cmake --preset bench-clang $(CONFIGURE_OPTIONS) >/dev/null
	@cmake --build --preset bench-clang -j $(JOBS)
	@build-bench-clang/bin/remaccess_bench --call-trace >build-bench-clang/call-trace.log || \
	  { cat build-bench-clang/call-trace.log; exit 1; }
	@tail -n 1 build-bench-clang/call-trace.log

bench: bench-build ## the benchmarks in time, ending in one table; raw rows in build-bench/bench.json
	@build-bench/bin/remaccess_bench $(BENCH_ARGS) $(BENCH_OUT)

# One run under Callgrind (instrumentation off but between the client
# requests), one more of the loaded module library, one more of each for the
# delivering operations that collects only inside the handler the persistence
# client's delivery calls (a count the threads' scheduling does not move),
# then the dumps read back:
# the table on the console, build-bench/instructions.json and the chart
# build-bench/performance-growth.png, all in the build tree (CI runs it on a
# checkout it must leave as it found it). make bench-doc puts the same table
# and chart into docs/.
bench-instructions: bench-build ## instructions per operation under Callgrind (build-bench/instructions.json)
	@rm -rf $(CALLGRIND_DIR) && mkdir -p $(CALLGRIND_DIR)
	@valgrind --tool=callgrind --instr-atstart=no --dump-line=no --compress-strings=no \
	  --callgrind-out-file=$(CALLGRIND_DIR)/callgrind.out \
	  build-bench/bin/remaccess_bench --instructions=$(INSTRUCTION_RUNS) \
	  >$(CALLGRIND_DIR)/valgrind.log 2>&1 || { tail -n 40 $(CALLGRIND_DIR)/valgrind.log; exit 1; }
	@valgrind --tool=callgrind --instr-atstart=no --dump-line=no --compress-strings=no \
	  --callgrind-out-file=$(CALLGRIND_DIR)/loaded.out \
	  build-bench/bin/remaccess_bench_loaded --instructions=$(INSTRUCTION_RUNS) \
	  >$(CALLGRIND_DIR)/valgrind-loaded.log 2>&1 || { tail -n 40 $(CALLGRIND_DIR)/valgrind-loaded.log; exit 1; }
	@for binary in remaccess_bench remaccess_bench_loaded; do \
	  valgrind --tool=callgrind --instr-atstart=no --dump-line=no --compress-strings=no \
	    --toggle-collect='*::attributeChanged(*' \
	    --callgrind-out-file=$(CALLGRIND_DIR)/$$binary-handler.out \
	    build-bench/bin/$$binary --instructions=$(INSTRUCTION_RUNS) --instructions-part=handler \
	    >$(CALLGRIND_DIR)/valgrind-$$binary-handler.log 2>&1 || \
	    { tail -n 40 $(CALLGRIND_DIR)/valgrind-$$binary-handler.log; exit 1; }; \
	done
	@build-bench/bin/remaccess_bench --instructions-report=$(CALLGRIND_DIR) \
	  --instructions-out=build-bench/instructions.json
	@scripts/install-deps.sh gnuplot jq
	@bench/chart.sh build-bench/instructions.json build-bench/performance-growth.png

# The table of the last bench-instructions run into docs/performance.md
# (between the markers of its generated part) and its chart into docs/: the
# one target that rewrites the documents.
bench-doc: bench-instructions ## bench-instructions, then its table and chart into docs/performance.md
	@build-bench/bin/remaccess_bench --instructions-report=$(CALLGRIND_DIR) \
	  --instructions-out=build-bench/instructions.json --instructions-doc=docs/performance.md >/dev/null
	@cp build-bench/performance-growth.png docs/performance-growth.png
	@echo "Written to docs/performance.md and docs/performance-growth.png"

# The chart of cost against model size in docs/, from build-bench/instructions.json.
bench-chart: ## docs/performance-growth.png from build-bench/instructions.json (gnuplot)
	@scripts/install-deps.sh gnuplot jq
	@bench/chart.sh build-bench/instructions.json docs/performance-growth.png

# The real target: the 32-bit Windows DLL, cross-built with MinGW-w64 and run
# under Wine. The cross dependencies and the Wine prefixes are cached in
# build-windows/deps; drive D: is a scratch folder emptied on every run. A
# test that hangs in Wine fails after 5 minutes instead of holding up the run.
# Wine itself has now and then crashed a test process at exit after the test
# had passed (twice, not reproduced since), so a failed test is run once more
# under Wine: only a failure that repeats fails the run.
WIN_BUILD := $(CURDIR)/build-windows
WIN_DEPS := $(WIN_BUILD)/deps
WIN_D_DRIVE := $(WIN_BUILD)/d_drive

test-windows: deps ## cross-build the 32-bit Windows DLL (build-windows/), run every test under Wine
	@rm -rf $(WIN_D_DRIVE)
	@scripts/windows-deps.sh $(WIN_DEPS) $(WIN_D_DRIVE)
	@cmake --preset windows $(CONFIGURE_OPTIONS) >/dev/null
	@cmake --build --preset windows -j $(JOBS)
	@ctest --preset windows -j $(JOBS)

# The archive a connector team fetches: the runtime, devel and bench
# components in one .tar.gz in build/packages (the Windows build's .zip:
# cmake --build --preset windows --target package, in build-windows/packages).
package: build ## the package archive with the module, its interface and the bench (build/packages)
	@cmake --build --preset default --target package

# The HTML reference of the connector's interface and the connector guide,
# in build/docs/html; any Doxygen warning fails the target. Configuring the
# default preset writes the Doxygen configuration, with the project's version,
# from docs/Doxyfile.in.
docs: deps ## HTML reference of IRemAccess with the connector guide (build/docs/html)
	@scripts/install-deps.sh doxygen
	@cmake --preset default $(CONFIGURE_OPTIONS) >/dev/null
	@doxygen $(BUILD_DIR)/docs/Doxyfile

format: ## clang-format every source in place
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The formatting and the static checks of .clang-tidy over every source the
# main build compiles (module, stand-ins, simulator, tests); any finding fails.
lint: build ## clang-format check and clang-tidy over every source the build compiles
	@scripts/install-deps.sh clang-format clang-tidy
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@run-clang-tidy -quiet -p $(BUILD_DIR) -j $(JOBS) >$(BUILD_DIR)/clang-tidy.log 2>&1 || \
	  { grep -E 'warning:|error:' $(BUILD_DIR)/clang-tidy.log; exit 1; }

clean: ## remove every build tree
	@rm -rf $(BUILD_DIR) build-asan build-tsan build-assertions build-bench build-bench-clang build-fuzz build-windows
