# The two commands of the README. Both install what a fresh Debian 12 machine lacks first.
JOBS ?= $(shell nproc)

.PHONY: deps build build-game build-asan play gallery test bench clean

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

# `make play ARGS="--scene 'Level 2'"` passes flags on to the game.
play: build-game
	@tools/play $(ARGS)

# One screenshot per shipped level, played by itself headless, into docs/gallery/ and the README.
gallery: build-game
	@tools/gallery

test: build build-asan
	@echo "== release build tests"
	@ctest --preset release
	@echo "== sanitizer build tests"
	@ctest --preset asan

bench: build
	@for b in build/bin/bench_*; do $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

clean:
	rm -rf build build-asan
