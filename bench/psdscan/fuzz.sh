#!/usr/bin/env bash
# Fuzzes the psdscan load (see scripts/psdscan-fuzz.sh; its composite target
# composites as well). Usage: fuzz.sh [SECONDS]
exec "$(cd "$(dirname "$0")/../.." && pwd)/scripts/psdscan-fuzz.sh" load "$@"
