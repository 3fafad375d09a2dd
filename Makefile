# make run   - build what the window needs, start the fake server with demo data, open the application
#              (ARGS=--verbose lets Chromium's own diagnostics through)
# make test  - build everything and run every suite
# make build - build everything (programs, tests, benchmarks) without running tests
# make bench - build and run the benchmarks
# make sanitize - host tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# make tsan     - host tests built with ThreadSanitizer
# make fuzz     - libFuzzer harnesses of the input readers (clang, ASan, UBSan) in build-fuzz, each run for
#                 FUZZ_SECONDS (default 60); a crash fails it and prints the input
BUILD ?= build
NPROC ?= $(shell nproc)
# A Node.js that install-deps.sh unpacked from the npm registry (when the machine's is too old) comes first.
export PATH := $(abspath $(BUILD))/node/bin:$(PATH)

.PHONY: deps build run test test-host test-frontend test-node bench sanitize tsan fuzz clean

deps:
	@./scripts/install-deps.sh $(BUILD)
	@[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund

# Developer builds: without KORVALLIN_UPDATE_PUBLIC_KEY they sign test installers with a throw-away key.
DEV_BUILD := -DKORVALLIN_DEVELOPER_BUILD=ON

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja $(DEV_BUILD)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(NPROC)

# Only the executable, the headless runner and the front end they embed: tests and benchmarks wait for `make test`.
run: deps $(BUILD)/build.ninja
	@echo "Building with $(NPROC) jobs (on a busy or small machine: NPROC=4 make run)."
	cmake --build $(BUILD) -j $(NPROC) --target korvallin korvallin-cli korvallin-sign korvallin_test_installer
	./scripts/run-demo.sh $(BUILD) $(ARGS)

test: build
	$(MAKE) --no-print-directory test-host test-frontend test-node

# In a scratch home holding a user's installer, download parts and media: the suite must leave them as they were.
test-host:
	./scripts/host-tests-in-scratch-home.sh $(BUILD) --output-on-failure -j $(NPROC)

test-frontend:
	npx svelte-check --tsconfig frontend/tsconfig.json --fail-on-warnings
	npx vitest run --config frontend/vite.config.ts

test-node:
	./scripts/run-node-tests.sh $(BUILD)

bench: build
	./scripts/run-bench.sh $(BUILD)

SANITIZE_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer

sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug $(DEV_BUILD) \
	  "-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)"
	cmake --build build-sanitize -j $(NPROC)
	cd build-sanitize && UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(NPROC)

# Asio's atomic_thread_fence is not modelled by the sanitizer; g++ warns about each use.
TSAN_FLAGS := -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug $(DEV_BUILD) \
	  "-DCMAKE_CXX_FLAGS=$(TSAN_FLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(TSAN_FLAGS)"
	cmake --build build-tsan -j $(NPROC)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp ctest --output-on-failure -j $(NPROC)

# A tree of its own, so the g++ build never waits for it. Debian 12's default clang (14) cannot compile
# libstdc++ 12's std::expected; clang 19 of the same release can.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CLANG ?= 19
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja $(DEV_BUILD) -DKORVALLIN_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-$(FUZZ_CLANG) -DCMAKE_CXX_COMPILER=clang++-$(FUZZ_CLANG) \
	  "-DCMAKE_C_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
	cmake --build $(FUZZ_BUILD) -j $(NPROC) --target korvallin_fuzzers
	NPROC=$(NPROC) FUZZ_CLANG=$(FUZZ_CLANG) ./scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-sanitize build-tsan $(FUZZ_BUILD) frontend/dist
