#!/usr/bin/env bash
# Sets up, builds and starts Fonel. Arguments go to the program (a .fnl file).
# Only the program and its note font are built; ./test.sh builds the tests
# and benchmarks in the same build folder.
set -euo pipefail
cd "$(dirname "$0")"
FONEL_TARGETS=fonel scripts/setup.sh build
exec build/fonel "$@"
