# The two commands of the README: `make run` starts the program, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test sanitize soak bench bench-baseline clean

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

# Every test: the build once more with CMake's default generator (scripts/plain_build, cheap after
# the Ninja build thanks to the compiler cache), the C++ suites, the program over HTTP and in the
# window, the web unit tests, the browser tests and a short crash soak; then the C++ suites again
# under the sanitizers. Each stage keeps its own output; the run stops at the first stage that
# fails and ends with one line that says whether everything passed or which stage failed, so that
# the verdict is the last thing on standard output however long the output above it is. The build
# is a stage of the recipe rather than a prerequisite, so that a build that breaks gets that line
# too.
test:
	@failed=; \
	if ! $(MAKE) --no-print-directory build; then failed="derleme"; \
	elif ! JOBS=$(JOBS) scripts/plain_build; then failed="Unix Makefiles ile derleme"; \
	elif ! (cd $(BUILD_DIR) && ctest --no-tests=error --output-on-failure -j $(JOBS)); then \
		failed="ctest"; \
	elif ! $(MAKE) --no-print-directory sanitize; then failed="sanitizer ile C++ testleri"; \
	fi; \
	if [ -z "$$failed" ]; then echo "make test: tüm testler geçti"; \
	else echo "make test: BAŞARISIZ ($$failed)"; exit 1; fi

sanitize: setup
	@scripts/sanitize

# The long reliability runs: 100 kills of the program under load, ten minutes of 200 guest phones,
# 20 tablets and the till at once, a minute of each guest flood (refused orders, kiosk baskets)
# against the till, the connection deadlines as shipped and a crowd of 17,000 slow clients,
# 10,000 bad requests on the routes that need no session, then every fuzz target.
soak: build
	@node tests/soak/soak.mjs --kills 100 --binary $(BUILD_DIR)/zelvorin
	@node tests/soak/load_run.mjs --minutes 10 --binary $(BUILD_DIR)/zelvorin
	@GUEST_FLOOD_SECONDS=60 ZELVORIN_BIN=$(abspath $(BUILD_DIR))/zelvorin node --test tests/lan_http/guest_floods.test.mjs
	@node tests/soak/slow_clients.mjs --minutes 3 --binary $(BUILD_DIR)/zelvorin
	@ZELVORIN_BIN=$(abspath $(BUILD_DIR))/zelvorin node tests/badinput/public_routes.mjs --count 10000
	@fuzz/run 60

# Every benchmark of the build, one after another, then one table of every figure against its
# goal. The run's figures are kept in $(BUILD_DIR)/bench-figures.json; when a baseline exists
# (BENCH_BASELINE=<file>, else $(BUILD_DIR)/bench-baseline.json) each figure is compared with it and
# one more than 10 % worse is marked. `make bench-baseline` keeps the last run as the baseline.
bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@node bench/run_all.mjs --build $(BUILD_DIR)

bench-baseline:
	@node bench/run_all.mjs --build $(BUILD_DIR) --save-baseline

clean:
	@rm -rf $(BUILD_DIR)
