#!/usr/bin/env bash
# The README's run command: the demo, from a fresh clone to a game installed, updated and
# started (scripts/demo.sh; the same options).
exec "$(dirname "$0")/demo.sh" "$@"
