# One command for everything: make build | make run | make test | make bench
SHELL := /bin/bash
ROOT := $(CURDIR)
BUILD := $(ROOT)/build
CMAKE_DIR := $(BUILD)/cmake
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build web native run test test-native test-unit test-service test-e2e bench clean \
	format format-web lint lint-web sanitize test-native-asan fuzz

all: build

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	@$(MAKE) --no-print-directory web native

web:
	npm run --silent build:web

native:
	cmake -S $(ROOT) -B $(CMAKE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVANT_WEB_DIR=$(BUILD)/web -DZORVANT_BIN_DIR=$(BUILD)/bin >/dev/null
	cmake --build $(CMAKE_DIR) -j $(JOBS)

run: build
	@bash scripts/run

# The lint, then every C++, unit and end-to-end test; stops at the first failing group.
test: build
	@$(MAKE) --no-print-directory lint test-native test-native-asan fuzz test-unit test-service test-e2e

# make format rewrites the sources in the house style; make lint checks style and rules, changing nothing.
WEB_SOURCES := client tools e2e eslint.config.mjs vite.config.ts tsconfig.json package.json build-settings.json \
	context/commands.json framework/qt/bridge_shim.js framework/qt/bridge_shim.test.mjs

format: format-web format-native

lint: lint-web lint-native

format-web:
	npx prettier --write --log-level warn $(WEB_SOURCES)

lint-web:
	npx prettier --check --log-level warn $(WEB_SOURCES)
	npx eslint --max-warnings 0 .

test-native:
	cd $(CMAKE_DIR) && QTWEBENGINE_DISABLE_SANDBOX=1 ctest --output-on-failure -j $(JOBS)

# The sanitizer build (clang, its own folder): the native tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the libFuzzer targets, each run FUZZ_SECONDS on its seed corpus.
SAN_DIR := $(BUILD)/sanitize
SAN_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(ROOT)/cmake/sanitizers/lsan.supp:print_suppressions=0

sanitize:
	CC=clang CXX=clang++ cmake -S $(ROOT) -B $(SAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVANT_SANITIZE=ON \
		-DZORVANT_FUZZ=ON -DZORVANT_WEB_DIR=$(BUILD)/web -DZORVANT_BIN_DIR=$(SAN_DIR)/bin >/dev/null
	cmake --build $(SAN_DIR) -j $(JOBS)

test-native-asan: sanitize
	cd $(SAN_DIR) && $(SAN_ENV) QTWEBENGINE_DISABLE_SANDBOX=1 ctest --output-on-failure -j $(JOBS)

fuzz: sanitize
	$(SAN_ENV) bash scripts/fuzz $(SAN_DIR)

test-unit:
	npx vitest run

# werift retries an unfinished DTLS handshake for half a minute after its connection closed:
# the runner does not wait for that once the tests are done.
test-service:
	node --test --test-force-exit tools/service/ tools/media/

# Every e2e file at once in a network namespace of its own (tools/harness/run-e2e.mjs; E2E_JOBS sets
# how many run at a time). A file's process ends once its tests are done, even when a timer of the
# media server outlives its close.
test-e2e:
	cmake --build $(CMAKE_DIR) --target zorvant-test-shell
	node tools/harness/run-e2e.mjs

bench: build
	npm run --silent bench
	node tools/bench/shell-start.mjs
	node tools/bench/capture.mjs
	node tools/bench/messages.mjs
	node tools/bench/scale.mjs
	node tools/bench/voice.mjs
	node tools/bench/soak.mjs
	npx vitest bench --run client/core/realtime/realtimeDispatch.bench.ts
	npx vitest bench --run client/messages/pickers/emoji.bench.ts

clean:
	rm -rf $(BUILD)

# The C++ style (.clang-format): format-native rewrites, lint-native checks without writing.
NATIVE_DIRS := assets capture context framework helper processes shell tools/harness tools/bench/bare-view
NATIVE_SOURCES = $(shell find $(NATIVE_DIRS) -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)

.PHONY: format-native lint-native

format-native:
	@clang-format -i $(NATIVE_SOURCES)

lint-native:
	@clang-format --dry-run -Werror $(NATIVE_SOURCES)
