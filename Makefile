# The two commands of the README. Both install what a fresh Debian 12 machine lacks first.
JOBS ?= $(shell nproc)

.PHONY: deps build build-asan play test bench soak clean

deps:
	@tools/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

# `make play ARGS='--scene Sandbox'` passes flags on to the game.
play: build
	@tools/play $(ARGS)

test: build build-asan
	@echo "== release build tests"
	@ctest --preset release
	@echo "== sanitizer build tests"
	@ctest --preset asan

# 1,000 random levels and 1,000 store kills in the sanitizer build, on at most 6 cores:
# `make soak SOAK_ARGS='--levels 50 --kills 0'` for less.
soak: build-asan
	@tools/soak/soak.py $(SOAK_ARGS)

bench: build
	@for b in build/bin/bench_*; do $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

clean:
	rm -rf build build-asan
