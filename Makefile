# The two commands of the README. Both install what a fresh Debian 12 machine lacks first.
JOBS ?= $(shell nproc)

.PHONY: deps build build-game build-asan build-fuzz play gallery test fuzz soak bench bench-levels clean

deps:
	@tools/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# The game alone, without the tests and benchmarks: what `make play` and `make gallery` run.
build-game: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target lockshot

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

# The libFuzzer targets of fuzz/, built with clang.
build-fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# `make fuzz FUZZ_SECONDS=300` fuzzes each target for longer; FUZZ_JOBS run at once.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
fuzz: build-fuzz
	@tools/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# `make play ARGS="--scene 'Level 2'"` passes flags on to the game.
play: build-game
	@tools/play $(ARGS)

# One screenshot per shipped level, played by itself headless, into docs/gallery/ and the README.
gallery: build-game
	@tools/gallery

test: build build-asan build-fuzz
	@echo "== release build tests"
	@ctest --preset release
	@echo "== sanitizer build tests"
	@ctest --preset asan
	@echo "== fuzz targets over their corpus and fresh inputs"
	@ctest --preset fuzz

# 1,000 random levels and 1,000 store kills in the sanitizer build, on at most 6 cores:
# `make soak SOAK_ARGS='--levels 50 --kills 0'` for less.
soak: build-asan
	@tools/soak/soak.py $(SOAK_ARGS)

# The shipped levels' benchmark plays every level several times over: it has a target of its own.
bench: build
	@for b in build/bin/bench_*; do [ $$b = build/bin/bench_shipped_levels ] || $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

# Every shipped level's headless and rendered frame and the start-up, with a table of ranges:
# `make bench-levels LEVEL_BENCH_ARGS='--benchmark_filter=Headless'` for a part of it.
LEVEL_BENCH_ARGS ?= --benchmark_repetitions=3
bench-levels: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target bench_shipped_levels lockshot
	@build/bin/bench_shipped_levels $(LEVEL_BENCH_ARGS)

clean:
	rm -rf build build-asan build-fuzz
