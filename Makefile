# The two commands of the README: `make run` starts the program, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test sanitize soak bench clean

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Without a display there is no window: the program then runs headless and serves the
# application over the LAN only.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(BUILD_DIR)/zelvorin; \
	else $(BUILD_DIR)/zelvorin --headless; fi

# Every test: the C++ suites, the program over HTTP and in the window, the web unit tests, the
# browser tests and a short crash soak; then the C++ suites again under the sanitizers.
test: build
	@cd $(BUILD_DIR) && ctest --no-tests=error --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory sanitize

sanitize: setup
	@scripts/sanitize

# The long reliability runs: 100 kills of the program under load, then every fuzz target.
soak: build
	@node tests/soak/soak.mjs --kills 100 --binary $(BUILD_DIR)/zelvorin
	@fuzz/run 60

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/bench/*_bench; do $$b; done
	@bench/lan_load.sh $(BUILD_DIR)/zelvorin

clean:
	@rm -rf $(BUILD_DIR)
