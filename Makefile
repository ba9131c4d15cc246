# The two commands a newcomer needs: `make run` and `make test`; `make package`
# builds the Debian package.

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan
DEMO := examples/demo

FUZZ_SECONDS ?= 60
CI_FUZZ_SECONDS ?= 30

.PHONY: deps run test fuzz bench package clean

deps:
	@bash scripts/install-deps

$(RELEASE_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DRVF_BUILD_TESTS=OFF

$(TEST_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DRVF_SANITIZE=ON -DRVF_BUILD_BENCH=OFF

# The window on the demo project. Without a display there is no window: then
# it shows what the core makes of the demo, the print text of its messages.
run: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(RELEASE_DIR)/bin/rvf-utility $(DEMO)/demo.prj; \
	else \
	  echo "No display: the window cannot open; here is the demo project as text."; \
	  $(RELEASE_DIR)/bin/rvfutil print-mdf $(DEMO)/demo.mdf --data $(DEMO)/demo.rdf; \
	fi

# Sanitizer reports abort the test that caused them, so any report fails the run.
test: deps $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(JOBS)
	FUZZ_SEED=1 bash scripts/run-fuzzers $(CI_FUZZ_SECONDS)

# Every reader of outside input under libFuzzer (fuzz/), FUZZ_SECONDS each.
fuzz: deps
	bash scripts/run-fuzzers $(FUZZ_SECONDS)

bench: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	$(RELEASE_DIR)/bin/bench_load
	$(RELEASE_DIR)/bin/bench_image
	$(RELEASE_DIR)/bin/bench_download
	$(RELEASE_DIR)/bin/bench_available
	$(RELEASE_DIR)/bin/bench_window
	$(RELEASE_DIR)/bin/bench_monitor
	$(RELEASE_DIR)/bin/bench_decode

# The Debian package (CPack): the programs, the receiver's files, the desktop
# entry, icon, metainfo and help pages, installed under /usr.
package: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	cd $(RELEASE_DIR) && cpack -G DEB
	@ls $(RELEASE_DIR)/*.deb

clean:
	rm -rf build
