BUILD ?= build
JOBS ?= $(shell nproc)
QUORVALIN = $(BUILD)/cli/quorvalin
PREFIX ?= /usr/local

.PHONY: all deps configure build program run check check-sanitize install bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

# Everything: the program, its tests and its benchmarks.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, and what it is made of.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target quorvalin

# The documents' piped checks call the program just built.
TEST_DOCS = PATH="$(CURDIR)/$(BUILD)/cli:$$PATH" $(QUORVALIN) test

# The main job on the shipped example documents.
run: program
	$(TEST_DOCS) examples/

# Every test, then every example that the README and the example documents
# show, run as test documents.
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(TEST_DOCS) README.md examples/

# The whole suite again, end-to-end tests included, on a build of its own
# with AddressSanitizer (leak detection on), UndefinedBehaviorSanitizer and
# no recovery: any report fails its test.
check-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVALIN_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The program into $(DESTDIR)$(PREFIX)/bin, as `make install` does elsewhere.
install: program
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

bench: build
	bench/run $(BUILD)

fuzz:
	QUORVALIN_FUZZ_DEPS=1 scripts/install-deps
	cmake -S . -B $(BUILD)-fuzz -DQUORVALIN_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	fuzz/run $(BUILD)-fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz
