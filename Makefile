# Thin wrapper around CMake; see README.md. Every target first installs, with apt-get (through
# sudo when not root), the Debian packages it needs that the machine lacks, and says which.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SAN_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Without atexit_sleep_ms=0 every program the tests start would sleep a second before it exits.
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:exitcode=66:atexit_sleep_ms=0
# The tests that run threads: the pool and jobserver, parallel links, unpacks and cache stores.
TSAN_TESTS := WorkPool|BuildStep|PayloadCache|Cases|QorUnpackCli

BUILD_PKGS := cmake ninja-build g++ make pkg-config libgtest-dev libxxhash-dev
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/*_fuzzer.cpp)))

.PHONY: all setup build test test-plain test-asan test-tsan demo bench fuzz clean mutants \
        test-share

all: build

# need PACKAGES: installs those the machine lacks.
need = missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
  if [ -n "$$missing" ]; then \
    echo "installing:$$missing"; sudo=$$([ "$$(id -u)" = 0 ] || echo sudo); \
    $$sudo apt-get update -qq && \
    $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      $$missing >/dev/null; \
  fi

setup:
	@$(call need,$(BUILD_PKGS))

build: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

test: test-plain test-asan test-tsan

test-plain: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests that run threads, and the programs they start.
test-tsan: setup
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# Only the two programs the demo runs, so a newcomer sees the result quickly.
demo: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target qorLink qorUnpack
	./example/demo.sh build

bench:
	@$(call need,$(BUILD_PKGS) libbenchmark-dev gzip lz4 zstd pigz)
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BENCH=ON -DQOR_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

# Each target runs FUZZ_SECONDS from its seeds; what it adds to its corpus stays in
# build-fuzz/corpus, a finding is written to build-fuzz/ and stops the run.
fuzz:
	@$(call need,$(BUILD_PKGS) clang libclang-rt-14-dev)
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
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
	rm -rf build build-asan build-tsan build-bench build-corpusbench build-fuzz build-mutants
