# Front door. `make test` and `make run` install what they need, then build with CMake.
.PHONY: all deps windows native build test run dist fuzz bench clean

FUZZ_SECONDS ?= 60

all: build

deps:
	@scripts/install-deps.sh

windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native

build: windows native

test: build
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	ctest --preset asan
	ctest --preset native

run: build
	scripts/run.sh

dist: windows
	scripts/make-dist.sh

fuzz: deps
	scripts/fuzz.sh $(FUZZ_SECONDS)

bench: deps
	scripts/bench.sh

clean:
	rm -rf build dist
