# Front door. `make test` and `make run` install what they need, then build with CMake.
.PHONY: all deps windows native build test run install dist fuzz bench web clean

FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

all: build

deps:
	@scripts/install-deps.sh

windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows

# Every test label: the tools are all installed by now.
native: deps
	cmake --preset native -DPELMORA_ALL_TESTS=ON >/dev/null
	cmake --build --preset native

build: windows native

test: build
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan
	ctest --preset asan
	ctest --preset tsan
	ctest --preset native

run: build
	scripts/run.sh

# The command and its manual page, from the release preset; needs no Wine, no cross compiler.
install:
	cmake --preset release -DPELMORA_ZSH_COMPLETIONS_DIR=share/zsh/site-functions >/dev/null
	cmake --build --preset release
	cmake --install build/release --prefix $(PREFIX)

dist: windows
	scripts/make-dist.sh

fuzz: deps
	scripts/fuzz.sh $(FUZZ_SECONDS)

bench: deps
	scripts/bench.sh

# The page, built into build/web and served on http://127.0.0.1:8000/web/ until interrupted.
web: deps
	scripts/build-web.sh
	/usr/bin/python3 -B scripts/serve-web.py build/web 8000

clean:
	rm -rf build dist
