# The two commands of a fresh Debian machine: `make demo` and `make test`.
#
# Both first install the Debian packages that are missing (only as root; otherwise the
# apt-get line to run is printed), then build in build/. Later programs add their packages to
# PACKAGES and their steps to the demo.

PACKAGES := cmake g++ make libgtest-dev libsdl2-dev libpng-dev console-setup-linux xvfb \
            imagemagick xauth x11-utils ghostscript hp2xx

BUILD := build
DEMO := demo-out
BIN := $(CURDIR)/$(BUILD)/bin
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: demo test deps build clean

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

# The pipeline on the sample data set: a montage and three EEG files of four known maps.
# Nothing reads the console: standard input is closed, so no step can wait for a key.
demo: build
	rm -rf $(DEMO)
	mkdir -p $(DEMO)
	$(BIN)/make_sample $(DEMO)
	cd $(DEMO) && $(BIN)/zobe_i '*.eeg' sample.lst 4 < /dev/null
	@echo "--- $(DEMO)/sample.lst (input list):"
	@cat $(DEMO)/sample.lst; echo
	cd $(DEMO) && LOCFILE=$(CURDIR)/$(DEMO)/sample.loc GRAPHICS=OFF \
	  $(BIN)/zobe_m sample.lst < /dev/null 2> zobe_m.log
	@echo "--- $(DEMO)/sample.lst (now the model-map file):"
	@cat $(DEMO)/sample.lst; echo
	mkdir -p $(DEMO)/keld
	@# KELD shows the 4-map solution: in a window for a user at a terminal with a display,
	@# else it is answered from a pipe; either way the screen is saved as a PNG snapshot.
	cd $(DEMO) && export LOCFILE=$(CURDIR)/$(DEMO)/sample.loc \
	  GRX20DRV="$${GRX20DRV:-} snap $(CURDIR)/$(DEMO)/keld"; \
	if [ -t 0 ] && [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  $(BIN)/keld sample.lst 4; \
	else \
	  printf 'x%s\r' 'sample maps, 4 classes' | $(BIN)/keld sample.lst 4; \
	fi
	@echo "--- KELD's view of the 4-map solution: $(DEMO)/keld/snap-0001.png"
	@echo "--- $(DEMO)/ZOBE_V.LOG:"
	@cat $(DEMO)/ZOBE_V.LOG

clean:
	rm -rf $(BUILD) $(DEMO)
