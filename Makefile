# Kestrelon: `make run` sets up, builds and starts the program; `make test` sets up, builds and tests.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: setup build run test install deb clean

setup:
	@./scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/kestrelon

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The Debian package kestrelon_VERSION_ARCH.deb and its -dbgsym, built in build-deb/.
deb: setup
	./scripts/make_deb.sh

clean:
	rm -rf $(BUILD)
