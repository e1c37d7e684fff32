# The two commands of a fresh Debian machine: `make demo` and `make test`; `make lint` checks
# the house rules.
#
# Each first installs the Debian packages that are missing (only as root; otherwise the
# apt-get line to run is printed), then builds in build/ (lint in build-lint/). Later programs
# add their packages to PACKAGES and their steps to the demo.

PACKAGES := cmake g++ make libgtest-dev libsdl2-dev libpng-dev console-setup-linux xvfb \
            imagemagick xauth x11-utils xdotool ghostscript hp2xx clang libclang-rt-14-dev \
            clang-format

BUILD := build
DEMO := demo-out
BIN := $(CURDIR)/$(BUILD)/bin
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: demo test lint deps build clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q "install ok installed" \
	    || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" = 0 ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update && \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing \
	    < /dev/null; \
	else \
	  echo "Missing Debian packages. As root, run:"; \
	  echo "  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$$missing"; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) < /dev/null
	@[ -d ../shared/data/eeglab30 ] || echo "Note: ../shared/data is missing beside the checkout;" \
	  "the tests that read the real recordings were skipped."

# The house rules: every C++ file formatted as .clang-format says, the include rules (core
# includes only core, graphics nothing of the programs, the kit the core only through its
# bridge, the rest of graphics nothing of the hard copy, no program folder another's nor the
# kit), and a build of everything in which every warning is an error. Stops at the first that
# fails, with a status other than 0.
lint: deps
	sh tests/lint/check_format.sh
	sh tests/lint/check_includes.sh
	cmake -S . -B build-lint -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror
	cmake --build build-lint -j$(JOBS)

# The whole multi-recording pipeline on the sample data set (a montage and three EEG files of
# four known maps): one model-map file per recording (ZOBE_I, ZOBE_M), common templates over all
# of them (ZOBE_A), statistics of each recording into one table (ZOBE_S), the 4-map templates
# shown by KELD; then a pooled analysis of all recordings browsed in ZOBE_S's viewer. Outside a terminal with a display every answer comes from a pipe and the
# screens are PNG snapshots only, so no step can wait for a key.
RECORDINGS := s01 s02 s03
SAMPLE_RATE := 250
demo: build
	rm -rf $(DEMO)
	mkdir -p $(DEMO)/zobe_a $(DEMO)/keld
	$(BIN)/make_sample $(DEMO)
	@# One list per recording, turned into its model-map file.
	cd $(DEMO) && for r in $(RECORDINGS); do \
	  $(BIN)/zobe_i "$$r.eeg" "$$r.mmp" 4 < /dev/null > /dev/null 2>&1 && \
	  LOCFILE=$(CURDIR)/$(DEMO)/sample.loc GRAPHICS=OFF \
	    $(BIN)/zobe_m "$$r.mmp" < /dev/null > /dev/null 2>> zobe_m.log || exit 1; \
	done
	@echo "--- $(DEMO)/s01.mmp (the model-map file of one recording, from zobe_m):"
	@cat $(DEMO)/s01.mmp; echo
	@# The list of the model-map files; ZOBE_A asks whether to compute the templates.
	cd $(DEMO) && $(BIN)/zobe_i '*.mmp' study.lst 4 < /dev/null
	cd $(DEMO) && export LOCFILE=$(CURDIR)/$(DEMO)/sample.loc; \
	if [ -t 0 ] && [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  GRX20DRV="$${GRX20DRV:-} snap $(CURDIR)/$(DEMO)/zobe_a" $(BIN)/zobe_a study.lst; \
	else \
	  printf 'y' | GRX20DRV="memory snap $(CURDIR)/$(DEMO)/zobe_a" $(BIN)/zobe_a study.lst; \
	fi
	@echo
	@echo "--- $(DEMO)/study.lst (now with the common templates):"
	@cat $(DEMO)/study.lst; echo
	@echo "--- $(DEMO)/s01.mmp (rewritten in the templates' order):"
	@cat $(DEMO)/s01.mmp; echo
	@# A screen shown in a window is saved at every wait and redraw: the last one is the finished screen.
	@echo "--- ZOBE_A's arrangement screen: $$(ls $(DEMO)/zobe_a/snap-*.png | tail -n 1)"
	@# The statistics of every recording's 4-map solution, one row each.
	cd $(DEMO) && for r in $(RECORDINGS); do \
	  LOCFILE=$(CURDIR)/$(DEMO)/sample.loc \
	    $(BIN)/zobe_s "$$r.mmp" 4 results.txt $(SAMPLE_RATE) "$$r" < /dev/null || exit 1; \
	done
	@echo "--- $(DEMO)/results.txt (one row per recording, tab-separated):"
	@cat $(DEMO)/results.txt
	@# KELD shows the 4-map templates: in a window for a user at a terminal with a display,
	@# else it is answered from a pipe; either way the screen is saved as a PNG snapshot.
	cd $(DEMO) && export LOCFILE=$(CURDIR)/$(DEMO)/sample.loc \
	  GRX20DRV="$${GRX20DRV:-} snap $(CURDIR)/$(DEMO)/keld"; \
	if [ -t 0 ] && [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  $(BIN)/keld study.lst 4; \
	else \
	  printf '%s\r' 'sample templates, 4 classes' | $(BIN)/keld study.lst 4; \
	fi
	@echo "--- KELD's view of the 4-map templates: $(DEMO)/keld/snap-0001.png"
	@echo "--- $(DEMO)/ZOBE_V.LOG:"
	@cat $(DEMO)/ZOBE_V.LOG
	@# A pooled analysis of all recordings, and ZOBE_S's segmentation viewer on it, answered
	@# from a pipe like a prompt (End three times, full stop: the cursor maps; PgUp: the next
	@# file; Right twice, comma; q), every screen saved as a PNG snapshot; then the sampling
	@# rate, and the row is appended.
	mkdir -p $(DEMO)/zobe_s
	cd $(DEMO) && $(BIN)/zobe_i '*.eeg' pooled.lst 4 < /dev/null > /dev/null 2>&1 && \
	  LOCFILE=$(CURDIR)/$(DEMO)/sample.loc GRAPHICS=OFF \
	    $(BIN)/zobe_m pooled.lst < /dev/null > /dev/null 2>> zobe_m.log
	cd $(DEMO) && LOCFILE=$(CURDIR)/$(DEMO)/sample.loc \
	  GRX20DRV="$${GRX20DRV:-} memory snap $(CURDIR)/$(DEMO)/zobe_s" \
	  sh -c "printf '\033[F\033[F\033[F.\033[5~\033[C\033[C,q$(SAMPLE_RATE)\n' | \
	    $(BIN)/zobe_s pooled.lst 4 pooled-results.txt"
	@echo "--- ZOBE_S's viewer: $(DEMO)/zobe_s/snap-*.png"
	@echo "--- $(DEMO)/pooled-results.txt (the pooled analysis):"
	@cat $(DEMO)/pooled-results.txt

clean:
	rm -rf $(BUILD) build-lint $(DEMO)
