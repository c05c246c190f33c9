#!/usr/bin/env bash
# Sets up and builds Morvane if needed, then runs every test with the X and audio servers they need.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/test-services.sh ctest --test-dir build --output-on-failure -j2 "$@"
