# make demo | make test | make bench
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build demo test bench asan clean

deps:
	@bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2" -DZEL_WERROR=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The library's road (TPMS operator, explicit body, decimation, writer), then the host's
# own meshing of the same infill over the whole box.
demo: build
	./$(BUILD_DIR)/apps/zelhost explicit --type gyroid --box 20,20,20 --period 5 --thickness 0.5 --decimate 0.02 --mesh $(BUILD_DIR)/gyroid.stl
	./$(BUILD_DIR)/apps/zelhost tpms --type gyroid --box 20,20,20 --period 5 --thickness 0.5 --mesh $(BUILD_DIR)/gyroid-box.stl

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/*; do if [ -x "$$b" ] && [ -f "$$b" ]; then "$$b"; fi; done

# Sanitizer pass over the fast tests (used by CI).
asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_BUILD_BENCH=OFF -DZEL_WERROR=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -L fast -j $(JOBS)

# ThreadSanitizer over the fast tests of the suites that run work on several threads. The
# Debian oneTBB is not instrumented: scripts/tsan.supp lists what that hides, and why.
TSAN_SUITES ?= PlatformGrids PlatformScalarFields PlatformPolyhedral ExplicitBodies ScalarEvaluation TPMSOperator
.PHONY: tsan
tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TSAN=ON -DZEL_WERROR=OFF -DZEL_BUILD_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) $(foreach s,$(TSAN_SUITES),--target test_$(s)_fast)
	@set -e; for s in $(TSAN_SUITES); do echo "tsan: $$s"; \
	  TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
	  ./build-tsan/tests/test_$${s}_fast --gtest_brief=1; done

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz

# The libFuzzer targets (the expression parser, the replay records), built with clang and
# run for FUZZ_SECONDS each on a copy of their committed corpora.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= expression_parser:corpus record_loaders:corpus-records
.PHONY: fuzz
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZEL_FUZZ=ON -DZEL_WERROR=OFF -DZEL_BUILD_BENCH=OFF
	@set -e; for t in $(FUZZ_TARGETS); do name=$${t%%:*}; corpus=$${t#*:}; \
	  cmake --build build-fuzz -j $(JOBS) --target fuzz_$$name; \
	  rm -rf build-fuzz/corpus-$$name; mkdir -p build-fuzz/corpus-$$name; cp fuzz/$$corpus/* build-fuzz/corpus-$$name/; \
	  ./build-fuzz/fuzz/fuzz_$$name -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 -rss_limit_mb=4096 build-fuzz/corpus-$$name; \
	done
