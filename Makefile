# Rotorix: `make run` plays, `make test` checks, `make bench` measures.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WIN_BUILD  ?= build-windows
# Seconds each fuzz target runs in `make fuzz`; CI (make test) gives each 20.
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
# ccache, where it is installed, for the builds that are made again and again.
CCACHE := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# CI builds treat warnings as errors.
ifneq ($(CI),)
WERROR := -DROTORIX_WERROR=ON
endif

.PHONY: all deps build run install package test unit-tests sanitizer-tests fuzz fuzz-ci fuzz-build bench bench-instr traces replays assets screenshots clean windows windows-deps windows-tests

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) > /dev/null
	cmake --build $(BUILD) -j$(JOBS)

run: build
	cd data && ../$(BUILD)/rotorix

# The game, its files, menu entry, icons, metadata and man page under PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, $(BUILD)/rotorix_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

test: unit-tests sanitizer-tests fuzz-ci windows-tests

unit-tests: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The unit tests once more, under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitizer-tests: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DROTORIX_SANITIZE=ON $(WERROR) > /dev/null
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target rotorix_tests rotorix_score_tests rotorix-sim
	cd $(ASAN_BUILD) && ctest --output-on-failure -j$(JOBS) -L unit

# The parsers of the files beside the game, fuzzed with libFuzzer under ASan and UBSan (clang, its own
# build folder); fails on the first finding.
fuzz: fuzz-build
	tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# What CI runs: each fuzz target for 20 seconds.
fuzz-ci:
	$(MAKE) fuzz FUZZ_SECONDS=20

fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DROTORIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) > /dev/null
	cmake --build $(FUZZ_BUILD) -j$(JOBS)

# Timings as medians; the results also go to $(BUILD)/bench.json and a
# summary against the goals to stderr.
bench: build
	$(BUILD)/rotorix_bench --benchmark_out=$(BUILD)/bench.json --benchmark_out_format=json

# Instructions of one play frame, one present and one score mission, counted
# by callgrind: a figure that the machine's load does not move.
bench-instr: build
	tools/bench/count-instructions.sh $(BUILD)

# Stores the traces and picture fingerprints of the scripts in tests/traces/
# as this build plays them: for a change that alters behaviour on purpose.
traces: build
	tests/traces/check.sh --update $(BUILD)

# Records the replays in tests/replays/ anew from the real game, played in a
# virtual X display (some five minutes), the controller's and the won mission
# headless: for a change of the rules on purpose.
replays: build
	tests/replays/record.sh $(BUILD)

# Regenerates every picture, sound and data file (needs the generator's tools).
assets:
	tools/assets/install-tools
	/usr/bin/python3 tools/assets/generate.py

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD)

# The Windows game, cross-built with MinGW-w64: its libraries built once from Debian's sources into
# ~/.cache/rotorix/mingw (scripts/windows/build-libs.sh), then $(WIN_BUILD)/Rotorix-VERSION-windows-x64.zip
# and $(WIN_BUILD)/Rotorix-VERSION-setup.exe.
windows: windows-deps
	libs=$$(scripts/windows/build-libs.sh) && \
	  cmake -S . -B $(WIN_BUILD) --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DROTORIX_MINGW_PREFIX=$$libs $(CCACHE) $(WERROR) > /dev/null
	cmake --build $(WIN_BUILD) -j$(JOBS)
	cmake --build $(WIN_BUILD) --target windows-package

windows-deps:
	scripts/install-windows-deps

# The Windows build's tests under Wine: the unit tests, every stored replay, the stored traces, the
# installer run silently, and the zip's game played in an X display.
windows-tests: windows
	cd $(WIN_BUILD) && ctest --output-on-failure -j$(JOBS)

# Pictures of the screens for the README, made with the headless runner.
screenshots: build
	tools/screenshots.sh $(BUILD)
