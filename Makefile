# Thin wrapper around CMake; see README.md.
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SAN_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/*_fuzzer.cpp)))

.PHONY: all deps build test test-plain test-asan demo bench fuzz clean mutants test-share

all: build

# What a fresh Debian machine lacks to build: the payload cache's hash library and the
# pkg-config that CMake finds it with.
DEPS := libxxhash-dev pkg-config
deps:
	@missing=$$(for p in $(DEPS); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing: $$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B build $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

test: test-plain test-asan

test-plain: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B build-asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

demo: build
	./example/demo.sh build

bench: deps
	cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DQOR_BENCH=ON -DQOR_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

# Each target runs FUZZ_SECONDS from its seeds; what it adds to its corpus stays in
# build-fuzz/corpus, a finding is written to build-fuzz/ and stops the run.
fuzz: deps
	dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || { apt-get update && \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends libclang-rt-14-dev; }
	cmake -S . -B build-fuzz $(GEN) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQOR_FUZZ=ON -DQOR_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target qor_fuzzers
	for target in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$target && \
	  build-fuzz/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -timeout=60 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=build-fuzz/$$target- \
	    build-fuzz/corpus/$$target fuzz/corpus/$$target || exit 1; \
	done

# The mutation gate (not part of test or CI): every mutant of tests/mutants.txt must be killed.
mutants:
	tests/mutants.sh

# Test lines (tests/, fuzz/) as a share of all lines, bench/ aside; blank and comment lines
# do not count.
test-share:
	@count() { xargs -r cat | grep -cvE '^\s*(//.*|#.*|/?\*.*)?$$'; }; \
	files=$$(git ls-files -co --exclude-standard); \
	t=$$(echo "$$files" | grep -E '^(tests|fuzz)/.*\.(cpp|h|sh|py)$$' | count); \
	c=$$(echo "$$files" | grep -E '\.(cpp|h)$$' | grep -vE '^(tests|fuzz|bench)/' | count); \
	echo "tests $$t lines, code $$c lines: tests are $$((100 * t / (t + c)))% of all"

clean:
	rm -rf build build-asan build-bench build-fuzz build-mutants
