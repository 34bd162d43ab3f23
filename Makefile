# Entry points: `make demo` runs the main job on a shipped example, `make test` builds and runs
# every test (plain, then under AddressSanitizer + UndefinedBehaviorSanitizer, then the API's
# threads test under ThreadSanitizer) and checks the plug-in's exported symbols. Both install
# missing Debian packages first when run as root.

BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
JOBS       ?= 2
# ccache, when the machine has it, lets several checkouts share their object files.
CCACHE     := $(shell command -v ccache 2>/dev/null)
CMAKE_GEN  := -G Ninja -DDIBX_WERROR=ON $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))

.PHONY: all deps deps-readers deps-browser deps-bench deps-fuzz build demo docs test test-plain test-asan test-tsan bench fuzz format clean

all: build

deps:
	@./scripts/install-deps.sh cmake ninja-build g++ libgtest-dev libgmock-dev binutils pkg-config
	@./scripts/install-deps.sh python3-dev python3-numpy pybind11-dev python3-pytest \
	  python3-distributed python3-matplotlib || \
	  echo "Python packages missing: the Python module is not built and its tests are skipped"
	@./scripts/install-deps.sh python3-meep python3-h5py || \
	  echo "the band solvers (python3-meep, python3-h5py) are missing: bands exits 1 and its tests are skipped"

# The external readers the layout export tests check against: an SVG rasteriser and a layout
# tool (and python3 for their scripts). Without them those tests are skipped with the reason.
deps-readers:
	@./scripts/install-deps.sh librsvg2-bin klayout python3 || \
	  echo "layout readers missing: the render and gds reader tests will be skipped"

# The browser the results page is checked in (headless, driven by a DevTools client of the
# tests' own in python3). Without it that test is skipped with the reason.
deps-browser:
	@./scripts/install-deps.sh chromium python3 || \
	  echo "chromium missing: the browse_page test will be skipped"

# hypre (with MPI) is the field solver's peer in the benchmark only.
deps-bench: deps
	@./scripts/install-deps.sh libbenchmark-dev libmuparser-dev libhypre-dev

deps-fuzz: deps
	@./scripts/install-deps.sh clang-14 libclang-rt-14-dev

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j$(JOBS)

# The demo builds what it runs (the plug-in, the command-line host, the field program and the
# example results program) and everything `cmake --install` installs: the C++ API, the host
# index and, when it can be built, the Python module.
DEMO_TARGETS := dataindexbx dataindexbx_cli dataindexbx_api dataindexhost poisson dibx_example_results
demo: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j$(JOBS) --target $(DEMO_TARGETS) \
	  $$(cmake --build $(BUILD) --target help | grep -o '^_dataindexbx' | head -1)
	@./scripts/demo.sh $(BUILD)/dataindexbx $(BUILD)/demo $(BUILD)/dibx_example_results
	@if ls $(BUILD)/python/package/dataindexbx/_dataindexbx*.so >/dev/null 2>&1; then \
	  echo "the Python module: PYTHONPATH=$(BUILD)/python/package" \
	    "$$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' $(BUILD)/CMakeCache.txt) -c 'import dataindexbx'"; \
	else echo "the Python module is not built (see the README's Python section)"; fi

# The format reference's generated part and the pictures of the README and the tutorial.
docs: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j$(JOBS) --target dataindexbx dataindexbx_cli poisson dibx_example_results dibx_format_reference
	@./scripts/docs.sh $(BUILD)

test-plain: build deps-readers deps-browser
	ctest --test-dir $(BUILD) -j$(JOBS) --output-on-failure

test-asan: deps deps-readers deps-browser
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DDIBX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --test-dir $(ASAN_BUILD) -j$(JOBS) --output-on-failure

# The C++ API's threads test under ThreadSanitizer: only the API library and that test are
# built (about the library's size once), so that CI's time stays low.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIBX_TSAN=ON \
	  -DDIBX_TESTS=OFF
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target dibx_api_threads
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	ctest --test-dir $(TSAN_BUILD) -j$(JOBS) --output-on-failure

test: test-plain test-asan test-tsan

bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DDIBX_BENCH=ON -DDIBX_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j$(JOBS)
	$(BENCH_BUILD)/dibx_bench --benchmark_min_time=0.2
	@if [ -x $(BENCH_BUILD)/python/dibx_api_times ]; then \
	  cmake --build $(BENCH_BUILD) --target python_bench; \
	else echo "the Python module is not built: no Python benchmark"; fi
	python3 bench/bands_bench.py $(BENCH_BUILD)/dataindexbx 5

# Coverage-guided fuzzing with clang's libFuzzer: make fuzz TARGET=index SECONDS=60
TARGET  ?= index
SECONDS ?= 30
fuzz: deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIBX_FUZZ=ON -DDIBX_SANITIZE=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_$(TARGET)
	mkdir -p $(FUZZ_BUILD)/corpus-$(TARGET) $(FUZZ_BUILD)/artifacts
	$(FUZZ_BUILD)/fuzz_$(TARGET) $(FUZZ_BUILD)/corpus-$(TARGET) fuzz/corpus/$(TARGET) \
	  -max_total_time=$(SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -artifact_prefix=$(FUZZ_BUILD)/artifacts/

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
