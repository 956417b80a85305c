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

demo: build
	./$(BUILD_DIR)/apps/zelhost tpms --type gyroid --box 20,20,20 --period 5 --thickness 0.5 --mesh $(BUILD_DIR)/gyroid.stl

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/*; do if [ -x "$$b" ] && [ -f "$$b" ]; then "$$b"; fi; done

# Sanitizer pass over the fast tests (used by CI).
asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_BUILD_BENCH=OFF -DZEL_WERROR=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -L fast -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) build-asan

# The parser's libFuzzer target, built with clang and run for FUZZ_SECONDS on a copy of
# the committed corpus.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZEL_FUZZ=ON -DZEL_BUILD_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_expression_parser
	mkdir -p build-fuzz/corpus
	cp fuzz/corpus/* build-fuzz/corpus/
	./build-fuzz/fuzz/fuzz_expression_parser -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -timeout=10 build-fuzz/corpus
