#!/usr/bin/env bash
# Sets up, builds and starts Fonel. Arguments go to the program (a .fnl file).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build
exec build/fonel "$@"
