# The commands a developer runs: make test, make play, make bench.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Warnings stop the build in CI (which sets CI=true) and in make test, where
# they are ours to mend; make build and make play go on past a warning that
# a newer compiler brings. WERROR=ON or OFF on the command line decides.
# Both use the one build folder with the same compile lines: scripts/compile
# adds -Werror when the build is strict, so going from make test to make play
# and back rebuilds nothing (an object that warned in a lenient build is
# compiled again by the next one).
WERROR ?= $(if $(CI),ON,OFF)
test: WERROR = ON
CONFIGURE = @mkdir -p $(BUILD_DIR) && echo "cmake: configuring $(BUILD_DIR) (its output in $(BUILD_DIR)/configure.log)" && cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNAKE_WERROR=OFF \
	-DCMAKE_CXX_COMPILER_LAUNCHER=$(CURDIR)/scripts/compile -DCMAKE_C_COMPILER_LAUNCHER=$(CURDIR)/scripts/compile \
	> $(BUILD_DIR)/configure.log || { cat $(BUILD_DIR)/configure.log; false; }
BUILD = SNAKE_STRICT_WARNINGS=$(WERROR) cmake --build $(BUILD_DIR) -j $(JOBS)
# The build's own makes say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test play play-jvm play-web web bench fuzz format check-format clean

all: build

deps:
	scripts/install-deps

configure: deps
	$(CONFIGURE)

build: configure
	$(BUILD)

# The web game's tests play build-web under node and in chromium: it is
# built first wherever emscripten is installed (install-deps installs it on
# Debian), and they say they are skipped where it is not.
test: build
	@if command -v emcc > /dev/null; then $(MAKE) web; else echo "make test: no emscripten here, so the web game's tests are skipped"; fi
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Only what playing needs: the packages of the game and its server, and
# those two programs.
play:
	scripts/install-deps play
	$(CONFIGURE)
	$(BUILD) --target snake-tavrin snake-server
	scripts/play $(BUILD_DIR)

# The same game in the Java host on a real JVM, through libsnake-tavrin.so.
play-jvm:
	scripts/install-deps play-jvm
	$(CONFIGURE)
	$(BUILD) --target snake_tavrin_library snake_java_host snake_java_sounds snake-server
	scripts/play $(BUILD_DIR) --jvm

# The game in a browser: the library in WebAssembly (build-web, Debian's
# emscripten) served by a local game server at /play; the address is printed.
WEB = NODE_PATH=/usr/share/nodejs
web:
	$(WEB) cmake --preset web > /dev/null
	$(WEB) cmake --build --preset web -j $(JOBS)

play-web:
	scripts/install-deps play-web
	$(MAKE) web
	$(CONFIGURE)
	$(BUILD) --target snake-server
	scripts/play-web $(BUILD_DIR)

bench: build
	$(BUILD_DIR)/bench/snake_bench
	bench/run-process-benchmarks $(BUILD_DIR)

# Every fuzz target for FUZZ_SECONDS (default 600) side by side.
FUZZ_SECONDS ?= 600
fuzz: deps
	scripts/fuzz $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# What CI checks: every tracked source as .clang-format has it.
check-format:
	scripts/check-format

clean:
	rm -rf $(BUILD_DIR)
