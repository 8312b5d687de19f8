# One command for everything: make build | make run | make test | make bench
SHELL := /bin/bash
ROOT := $(CURDIR)
BUILD := $(ROOT)/build
CMAKE_DIR := $(BUILD)/cmake
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build web native run test test-native test-unit test-service test-e2e bench clean

all: build

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	@$(MAKE) --no-print-directory web native

web:
	npm run --silent build:web

native:
	cmake -S $(ROOT) -B $(CMAKE_DIR) -G Ninja -DZORVANT_WEB_DIR=$(BUILD)/web -DZORVANT_BIN_DIR=$(BUILD)/bin >/dev/null
	cmake --build $(CMAKE_DIR) -j $(JOBS)

run: build
	@bash scripts/run

# Every C++, unit and end-to-end test; stops at the first failing group.
test: build
	@$(MAKE) --no-print-directory test-native test-unit test-service test-e2e

test-native:
	cd $(CMAKE_DIR) && QTWEBENGINE_DISABLE_SANDBOX=1 ctest --output-on-failure -j $(JOBS)

test-unit:
	npx vitest run

# werift retries an unfinished DTLS handshake for half a minute after its connection closed:
# the runner does not wait for that once the tests are done.
test-service:
	node --test --test-force-exit tools/service/ tools/media/

test-e2e:
	node --test --test-concurrency=1 e2e/

bench: build
	npm run --silent bench
	node tools/bench/shell-start.mjs
	node tools/bench/capture.mjs
	node tools/bench/messages.mjs
	node tools/bench/voice.mjs
	npx vitest bench --run client/core/realtimeDispatch.bench.ts

clean:
	rm -rf $(BUILD)
