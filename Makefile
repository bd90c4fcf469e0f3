# `make run` builds and starts Dovrin; `make test` builds it and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 4)
CMAKE_GENERATOR ?= Ninja

ifeq ($(shell uname -s),Darwin)
DOVRIN_BIN = $(BUILD_DIR)/Dovrin.app/Contents/MacOS/Dovrin
else
DOVRIN_BIN = $(BUILD_DIR)/Dovrin.app/bin/Dovrin
endif

.PHONY: run test build configure deps bench clean

deps:
	scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD_DIR) -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(DOVRIN_BIN)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR)
