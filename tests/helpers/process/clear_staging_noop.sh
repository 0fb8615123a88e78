#!/bin/sh
# clear-staging stand-in that reports success and removes nothing, as a backend does whose
# removal failed quietly.
[ "$1" = "clear-staging" ] && [ "$2" = "--archive" ] || { echo "bad arguments: $*" >&2; exit 2; }
echo "Staging cleared: $3/.plimber"
