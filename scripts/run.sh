#!/usr/bin/env bash
# Sets up and builds Morvane if needed, then starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec build/bin/morvane "$@"
