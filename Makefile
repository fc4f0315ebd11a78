# Thin wrapper over CMake.
#   make        build the two programs (build/bin/tarvex, build/bin/pellux);
#               installs nothing: it needs make, CMake 3.20 and g++ 12 (or
#               another C++20 compiler), which `make deps` installs
#   make deps   install, through apt-get (as root), the Debian packages that
#               the tests need (and the browser tests where they can be had)
#   make demo   install what the build needs, build the programs (and
#               tokmake), then run them on examples/ (and the monitoring
#               example with --changes)
#   make test   make deps, build, then run every test, also under the
#               sanitizers (the parallel runs under ThreadSanitizer too)
#   make bench        build and run the benchmarks: the batch ratios against
#                     their floors (bench/ratios.sh), the run on every core
#                     (bench/scaling.sh), transform, report
#   make bench-batch  batch throughput of both programs against the floor, and
#                     a study of 20,000 recordings at --jobs 1, 2 and 4
#   make bench-html   the review page's cost, size and time in a browser
#   make bench-page   the review page of an archive of 20,000 and 100,000
#                     recordings in a browser: load, memory, sort, filter
#   make bench-memory the peak memory of a run over an archive of 100,000
#                     recordings, with a page, the table of changes, figures
#   make fuzz FUZZ_TARGET=tarvex|pellux|escaping FUZZ_SECONDS=900   run a fuzz target
#   make check-twiddles  every FFT twiddle of n <= 2^30 against the C library (minutes)
#   make check-fixed  every float's "%.1f" and "%.2f" as tarvex forms them against printf (minutes)
#   make coverage   the whole test suite in a build of its own (build-coverage/),
#                   then the line and branch coverage of the programs' code
#   make check-levels every float power's level in the figure's spectrum, and dense sets of doubles,
#                     as tarvex forms them against the C library's log10 (minutes)
#   make install    both programs and their manual pages under PREFIX
#                   (default /usr/local), staged under DESTDIR if given
#   make uninstall  removes what make install put there
# The benchmarks and the fuzz targets install what they need, as make test
# does. JOBS=N sets the number of parallel compile and test jobs (default:
# every core), e.g. `make test JOBS=1` on a small machine.
BUILD ?= build
SAN_BUILD ?= build-san
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)

# Debian packages each target needs; whatever the machine lacks is installed
# through apt-get (as root).
BUILD_PKGS := cmake make g++
TEST_PKGS := $(BUILD_PKGS) pkg-config libgtest-dev libmatio-dev python3 python3-pil python3-scipy octave libxml2-utils \
             librsvg2-bin python3-html5lib clang-format binutils poppler-utils
# The review page's browser tests: installed where they can be; where not,
# those tests skip, saying why.
BROWSER_PKGS := chromium chromium-driver python3-selenium
# A FUSE file system without files made without a name, for the tests of
# the outputs' temporary names (as root): where it can't be had, they skip.
FUSE_PKGS := bindfs
BENCH_PKGS := $(TEST_PKGS) libbenchmark-dev libfftw3-dev hyperfine time
FUZZ_PKGS := cmake make clang libclang-rt-14-dev
FUZZ_TARGET ?= tarvex
FUZZ_SECONDS ?= 900
# Where make install puts the programs (PREFIX/bin) and their manual pages
# (PREFIX/share/man/man1); DESTDIR goes before every path, as a package's
# staging folder does.
PREFIX ?= /usr/local
DESTDIR ?=
INSTALLED := bin/tarvex bin/pellux share/man/man1/tarvex.1 share/man/man1/pellux.1

define need
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	  else echo "please install:$$missing"; exit 1; fi; \
	fi
endef

# The same for packages a run can do without: a failed install is reported
# and the run goes on.
define want
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ] && apt-get update -qq && \
	     DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; then \
	    echo "installed:$$missing"; \
	  else echo "could not install:$$missing (the tests that need them will be skipped)"; fi; \
	fi
endef

.PHONY: all deps build programs demo test coverage bench bench-build bench-batch bench-html bench-page bench-memory check-twiddles check-fixed check-levels fuzz install uninstall clean

all: programs

# The programs at -O3 (with debug information): the per-file report runs
# about 10 % faster than at RelWithDebInfo's usual -O2. Warnings are errors.
BUILD_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -g -DNDEBUG" -DTEOAE_WERROR=ON
# A build folder made for the programs alone is made without the tests; one
# that make test made keeps them.
PROGRAMS_FLAGS = $(BUILD_FLAGS) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
HAVE_CMAKE = @command -v cmake >/dev/null || \
	{ echo "the build needs CMake and a C++20 compiler: apt-get install $(BUILD_PKGS) (or make deps)"; exit 1; }

deps:
	$(call need,$(TEST_PKGS))
	$(call want,$(BROWSER_PKGS))
	$(call want,$(FUSE_PKGS))

build: deps
	cmake -S . -B $(BUILD) $(BUILD_FLAGS) -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# The two programs only: a compiler and CMake, no test framework, no
# libmatio, no Python; nothing is installed.
programs:
	$(HAVE_CMAKE)
	cmake -S . -B $(BUILD) $(PROGRAMS_FLAGS) >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target tarvex pellux

demo:
	$(call need,$(BUILD_PKGS))
	cmake -S . -B $(BUILD) $(PROGRAMS_FLAGS) >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target tarvex pellux tokmake
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo && cp examples/*.tok $(BUILD)/demo/
	@echo '$$ tarvex -i ear_left_512.tok'
	@cd $(BUILD)/demo && ../bin/tarvex -i ear_left_512.tok
	@echo '$$ tarvex -c -r -s ear_right_4096.tok'
	@cd $(BUILD)/demo && ../bin/tarvex -c -r -s ear_right_4096.tok
	@echo '$$ tarvex --csv -k *.tok | cut -d, -f1,2,4-6,20-32 | head -4'
	@cd $(BUILD)/demo && ../bin/tarvex --csv -k *.tok | cut -d, -f1,2,4-6,20-32 | head -4
	@echo '$$ tarvex --svg *.tok > /dev/null'
	@cd $(BUILD)/demo && ../bin/tarvex --svg *.tok > /dev/null && ls -l *.svg
	@echo '$$ tarvex --csv --html=review/index.html --outdir=review/figures *.tok > study.csv'
	@cd $(BUILD)/demo && ../bin/tarvex --csv --html=review/index.html --outdir=review/figures *.tok > study.csv && \
	  ls -l review/index.html review/figures/*.svg study.csv
	@echo 'The review page: open $(abspath $(BUILD))/demo/review/index.html in a browser.'
	@cp -r examples/monitoring $(BUILD)/demo/ && rm $(BUILD)/demo/monitoring/make.sh
	@echo "\$$ tarvex --changes=changes.csv --html=changes/index.html --outdir=changes/figures --subject='^monitoring/([^/]+)/' monitoring/*/*/*.tok > /dev/null"
	@cd $(BUILD)/demo && ../bin/tarvex --changes=changes.csv --html=changes/index.html --outdir=changes/figures --subject='^monitoring/([^/]+)/' monitoring/*/*/*.tok > /dev/null
	@echo '$$ cut -d, -f1,2,6,7,11,14,17,21,23 changes.csv | grep -E "flag|drop|lost|rise"   # each ear against its first visit'
	@cd $(BUILD)/demo && cut -d, -f1,2,6,7,11,14,17,21,23 changes.csv | grep -E "flag|drop|lost|rise"
	@echo 'Each ear against its baseline on a page: open $(abspath $(BUILD))/demo/changes/index.html in a browser.'
	@echo '$$ pellux *.tok'
	@cd $(BUILD)/demo && ../bin/pellux *.tok && ls -l *.mat
	@echo '$$ tokmake --npts 4096 --ear R --seed 22 synthetic.tok && tarvex synthetic.tok'
	@cd $(BUILD)/demo && ../bin/tokmake --npts 4096 --ear R --seed 22 synthetic.tok && ../bin/tarvex synthetic.tok

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEOAE_SANITIZE=ON -DTEOAE_WERROR=ON >/dev/null
	cmake --build $(SAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SAN_BUILD) --output-on-failure -j$(JOBS)
	# The parallel runs (--jobs) under ThreadSanitizer: a race makes tarvex
	# print a report and end with status 66, which the tests see.
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEOAE_TSAN=ON -DTEOAE_WERROR=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target tarvex test_jobs
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 $(TSAN_BUILD)/bin/test_jobs --gtest_filter=-Jobs.MemoryStaysBounded*

# Coverage: the whole suite run over a build of its own, unoptimised with
# gcov's counters (cmake/coverage.cmake), then the line and branch coverage
# of the programs' own code (tests/tools/coverage.py, from gcovr's report;
# the table also in $(COV_BUILD)/coverage.txt). Counted: common/, token/,
# tarvex/ and pellux/, less what the analysis compiles once per instruction
# set (tarvex/analysis/*lanes.h, the NAME_body loops and the
# ANALYSIS_COPIES that make their copies, and analysis/copies, which picks
# the widest copy the processor runs: only the copy this processor runs is
# ever taken). The transform (fft/) has copies of its own and its
# own bit-exact tests; the tests, the benchmarks and the fuzz targets are
# not the programs. Branches that the compiler adds for exceptions, and
# those on lines with no code of their own (a closing brace's destructors),
# are not counted: they are the language's, not the programs' decisions.
# The branches are read from gcov's JSON (coverage.py, given the build),
# which marks an exception's branch in every copy of a function; gcov's
# text marks it only in a copy that ran, and the figure gcovr makes of it
# (printed too) counts those of a template's copy that no run took. In
# this build svg_text's text is not forced inline at every use
# (TEOAE_COVERAGE), where each use would keep a copy of its branch.
# The counts' files are made empty beforehand and writable by everyone, so
# that the runs the tests make as nobody add theirs; libgcov's complaints
# go to a file, not into the standard error the tests read, and the end
# says how many counts' files were not written (a run under a hard
# file-size limit smaller than a counts' file; a soft one, as the tests
# set, is lifted when the program ends). A run ended by its stop signal
# writes its counts as the signal comes: a function in flight
# then may have a count one off, which gcov can print as a negative count;
# gcovr skips such a line of its input (--gcov-ignore-parse-errors), and
# the end says how many it skipped.
COV_BUILD ?= build-coverage
COV_PKGS := $(TEST_PKGS) gcovr
COV_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g -DNDEBUG" \
             -DCMAKE_PROJECT_INCLUDE=$(CURDIR)/cmake/coverage.cmake -DBUILD_TESTING=ON
COV_REPORT := gcovr --root . --object-directory $(COV_BUILD) \
              --filter 'common/' --filter 'token/' --filter 'tarvex/' --filter 'pellux/' \
              --exclude 'tarvex/analysis/.*lanes\.h' --exclude 'tarvex/analysis/copies\.(cpp|h)' \
              --exclude-throw-branches --exclude-unreachable-branches --gcov-ignore-parse-errors

coverage:
	$(call need,$(COV_PKGS))
	$(call want,$(BROWSER_PKGS))
	$(call want,$(FUSE_PKGS))
	cmake -S . -B $(COV_BUILD) $(COV_FLAGS) >/dev/null
	cmake --build $(COV_BUILD) -j$(JOBS)
	find $(COV_BUILD) -name '*.gcda' -delete
	find $(COV_BUILD) -name '*.gcno' -not -path '*/CompilerId*' | sed 's/gcno$$/gcda/' | xargs touch
	find $(COV_BUILD) -name '*.gcda' | xargs chmod 0666
	: > $(COV_BUILD)/gcov-errors.txt && chmod 0666 $(COV_BUILD)/gcov-errors.txt
	@status=0; GCOV_ERROR_FILE=$(abspath $(COV_BUILD))/gcov-errors.txt \
	  ctest --test-dir $(COV_BUILD) --output-on-failure -j$(JOBS) || status=$$?; \
	$(COV_REPORT) --json $(COV_BUILD)/coverage.json 2>$(COV_BUILD)/gcovr-warnings.txt && \
	python3 tests/tools/coverage.py $(COV_BUILD)/coverage.json . $(COV_BUILD) | tee $(COV_BUILD)/coverage.txt; \
	echo "counts' files not written: $$(grep -c . $(COV_BUILD)/gcov-errors.txt) ($(COV_BUILD)/gcov-errors.txt);" \
	  "lines of gcov's output skipped: $$(grep -c '^(WARNING) Unrecognized' $(COV_BUILD)/gcovr-warnings.txt)" \
	  "($(COV_BUILD)/gcovr-warnings.txt)"; \
	exit $$status

bench-build:
	$(call need,$(BENCH_PKGS))
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DTEOAE_BENCH=ON -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD)-bench -j$(JOBS)

# Repetitions run interleaved, so that a change in the machine's load falls
# on all variants alike; the summary at the end uses the medians.
bench: bench-build
	bench/ratios.sh $(BUILD)-bench
	bench/scaling.sh $(BUILD)-bench
	$(BUILD)-bench/bin/bench_fft --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
	  --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true
	$(BUILD)-bench/bin/bench_report --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
	  --benchmark_report_aggregates_only=true

# BASE_REV=<rev> also builds tarvex as it was at that revision (in a
# worktree under build-base/) and compares this build's batch cost with it
# (without the tests: older revisions know TEOAE_TESTS=OFF for it, newer
# ones BUILD_TESTING=OFF; each ignores the other).
bench-batch: bench-build
	@if [ -n "$(BASE_REV)" ]; then \
	  rm -rf build-base && git worktree prune && git worktree add -q --detach build-base/src $(BASE_REV) && \
	  cmake --no-warn-unused-cli -S build-base/src -B build-base/build -DCMAKE_BUILD_TYPE=Release \
	    -DBUILD_TESTING=OFF -DTEOAE_TESTS=OFF >/dev/null && \
	  cmake --build build-base/build -j$(JOBS) --target tarvex >/dev/null; fi
	BASELINE=$(if $(BASE_REV),build-base/build/bin) bench/batch.sh $(BUILD)-bench
	bench/jobs.sh $(BUILD)-bench

# The review page: tarvex --html against --svg for 1,000 and 10,000
# recordings, and headless Chromium on the pages of 1,000, 10,000 and
# 20,000 against its parse floor, with the bytes per recording.
bench-html: bench-build
	$(call need,$(BROWSER_PKGS))
	bench/html.sh $(BUILD)-bench

# The review page of an archive (10,000 patients, five visits, both ears)
# with --csv --html --changes --outdir: the run, the page's bytes, and
# headless Chromium at 1366 x 768 on the pages of 20,000 and 100,000
# recordings (BASE_BIN=DIR: DIR/tarvex's pages beside them).
bench-page: bench-build
	$(call need,$(BROWSER_PKGS))
	bench/page.sh $(BUILD)-bench

# What a run holds at its peak over 100,000 recordings (bench/memory.sh).
bench-memory: bench-build
	bench/memory.sh $(BUILD)-bench

check-twiddles: build
	$(BUILD)/bin/check_twiddles

check-fixed: build
	$(BUILD)/bin/check_fixed

check-levels: build
	$(BUILD)/bin/check_levels

# New inputs go to build-fuzz/corpus/<target>; inputs that crash are written
# to build-fuzz/ and belong, once fixed, in fuzz/regressions/<target>.
fuzz:
	$(call need,$(FUZZ_PKGS))
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTEOAE_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build-fuzz -j$(JOBS) --target fuzz_$(FUZZ_TARGET)
	mkdir -p build-fuzz/corpus/$(FUZZ_TARGET)
	build-fuzz/bin/fuzz_$(FUZZ_TARGET) -max_total_time=$(FUZZ_SECONDS) -close_fd_mask=3 -max_len=40000 \
	  $(if $(wildcard fuzz/$(FUZZ_TARGET).dict),-dict=fuzz/$(FUZZ_TARGET).dict) \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/$(FUZZ_TARGET) fuzz/corpus/$(FUZZ_TARGET)

# The programs of the build folder as they are (built first, as `make
# programs` builds them, where the folder has no build yet), through
# cmake --install, which gives them mode 0755 and the pages 0644.
install:
	@test -f "$(BUILD)/CMakeCache.txt" || $(MAKE) --no-print-directory programs
	cmake --build "$(BUILD)" -j$(JOBS) --target tarvex pellux
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --prefix "$(PREFIX)"

# The files install puts, and only those: the folders stay.
uninstall:
	rm -f $(foreach f,$(INSTALLED),"$(DESTDIR)$(PREFIX)/$(f)")

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(BUILD)-bench build-fuzz $(COV_BUILD)
