# Two commands do everything: `make run` and `make test` (see README.md).
JOBS ?= $(shell nproc)
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: package deps assets-deps configure build asan run test test-normal test-asan test-tsan fuzz bench bench-deps lint lint-deps assets clean check-includes demo-map screenshots \
	web-deps web serve-web test-web
WEB_DIR ?= build-web
# Debian's emcc finds its JavaScript parser (acorn) only through NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs

deps:
	@sh scripts/install-deps.sh

assets-deps:
	@sh scripts/install-deps.sh --assets

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTILECAST_SANITIZE=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)

# Starts the game from the repository root, where the asset folders are, on
# the demo village (bare `tilecast` opens an empty map).
run: build
	./$(BUILD_DIR)/tilecast maps/demo.txt

# Pictures of the demo village in docs/ (the editor, collision mode, play),
# and of a map's own tile sheets in the picker and the Add tile sheet dialog,
# from the real program under Xvfb; needs xvfb, xdotool and imagemagick.
screenshots: build
	@sh tools/screenshots.sh $(BUILD_DIR)
	@sh tools/screenshot-sheets.sh $(BUILD_DIR)

# Rebuilds the demo village from its generator (tools/gen_demo_map.cpp) and
# writes its Tiled export beside it.
demo-map: build
	./$(BUILD_DIR)/gen_demo_map maps/demo.txt
	./$(BUILD_DIR)/tilecast --convert maps/demo.txt maps/demo.tmx

test-normal: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: asan
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) -LE no-sanitizer

# ThreadSanitizer over every thread the program starts beside the game
# thread: the audio callback (the device tests play effects while it mixes),
# the music decoder and the texture decoder (the whole program's runs, which
# start both, and the textures decoded ahead). Only those tests are built, to
# stay quick.
TSAN_TARGETS = audio_test init_test graphics_test
TSAN_TESTS = ^(AudioDevice\.|Program\.|EachAsset/ProgramWithABadAsset\.|GraphicsTest\.Prefetched)
test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILECAST_TSAN=ON -DTILECAST_BENCH=OFF \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 suppressions=$(abspath tests/tsan.supp)" ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# The modules' #include edges (a module is a .hpp/.cpp pair under src/) must
# form no cycle; the script prints any cycle it finds.
check-includes:
	@python3 scripts/check-include-cycles.py

# Every test, headless, in the normal build and in the AddressSanitizer build,
# and the program's threads under ThreadSanitizer. The short ThreadSanitizer
# run goes first so that the output closes with the whole suite's summary.
test: check-includes test-tsan test-normal test-asan

# Every parser's libFuzzer target, the whole library instrumented, for
# FUZZ_SECONDS each. Seeds come from tests/fuzz/<name>_corpus; what the fuzzer
# finds stays in $(FUZZ_DIR)/found/<name>, and a crash leaves its input in
# $(FUZZ_DIR) (add it to the corpus with the fix). tests/fuzz/<name>.max_len,
# where present, raises the input size past the corpus's largest seed (deep
# nesting only shows in long inputs).
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILECAST_FUZZ=ON -DTILECAST_BENCH=OFF \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@status=0; for f in $(FUZZ_DIR)/*_fuzz; do \
		name=$$(basename $$f _fuzz); mkdir -p $(FUZZ_DIR)/found/$$name; \
		echo "fuzz: $$name for $(FUZZ_SECONDS) s"; \
		( cd $(FUZZ_DIR) && SDL_VIDEODRIVER=offscreen LSAN_OPTIONS=suppressions=$(abspath tests/lsan.supp) \
			./$$(basename $$f) -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
			$$( [ -f $(abspath tests/fuzz)/$$name.dict ] && echo -dict=$(abspath tests/fuzz)/$$name.dict ) \
			$$( [ -f $(abspath tests/fuzz)/$$name.max_len ] && echo -max_len=$$(cat $(abspath tests/fuzz)/$$name.max_len) ) \
			found/$$name $(abspath tests/fuzz)/$${name}_corpus ) > $(FUZZ_DIR)/$$name.log 2>&1 || status=1; \
		grep -E "^Done|stat::number_of_executed_units|SUMMARY|ERROR" $(FUZZ_DIR)/$$name.log; \
	done; exit $$status

# The side-by-side comparisons with the peer libraries (installed here, for the
# benchmarks only); each closes with `bench:` lines and bench/run.sh saves them
# in bench/results/. The other benchmarks run on their own: build/<name>_bench.
bench: bench-deps build
	@sh bench/run.sh $(BUILD_DIR)

bench-deps:
	@sh scripts/install-deps.sh --bench

# clang-tidy (the checks in .clang-tidy) and cppcheck over every file the
# build compiles, on all cores; prints the findings and fails on any.
lint: lint-deps configure
	@sh scripts/lint.sh $(BUILD_DIR) $(JOBS)

lint-deps:
	@sh scripts/install-deps.sh --lint

# A Debian package of the game into build/ (install it with apt install ./build/tilecast_*.deb).
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Regenerates the committed assets from the generators in tools/.
assets: assets-deps
	@sh tools/generate-all.sh

# The browser build: WebAssembly + WebGL2 from the same sources, with our own
# page, into $(WEB_DIR)/ (index.html, tilecast.js, .wasm, .data). SDL2 and
# pugixml are built once from Debian's source packages into $(WEB_DIR)/deps.
web-deps:
	@sh scripts/install-web-deps.sh

web: web-deps
	@$(WEB_ENV) sh scripts/build-web-libs.sh $(WEB_DIR) $(JOBS)
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=Release \
		-DSDL2_DIR=$(abspath $(WEB_DIR))/deps/prefix/lib/cmake/SDL2 \
		-Dpugixml_DIR=$(abspath $(WEB_DIR))/deps/prefix/lib/cmake/pugixml \
		-DTILECAST_WEB_INCLUDE=$(abspath $(WEB_DIR))/deps/include >$(WEB_DIR)/configure.log 2>&1 || \
		{ tail -n 30 $(WEB_DIR)/configure.log; exit 1; }
	@$(WEB_ENV) cmake --build $(WEB_DIR) -j $(JOBS) --target tilecast

# Serves the page on 127.0.0.1 (PORT=8000 by default) until interrupted.
serve-web: web
	@python3 tests/web/serve.py $(WEB_DIR) $(or $(PORT),8000)

# Headless Chromium through the DevTools protocol against the served page;
# maps it writes are compared with the desktop build's when there is one.
test-web: web
	@python3 tests/web/web_test.py $(WEB_DIR) $(BUILD_DIR)/tilecast

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(WEB_DIR)
