#!/bin/sh
# Shows what the backend receives: arguments, working folder and environment.
for arg in "$@"; do printf 'arg=%s\n' "$arg"; done
printf 'cwd=%s\n' "$(pwd)"
printf 'root=%s\n' "$PLIMBER_PROJECT_ROOT"
printf 'lc_all=%s\n' "$LC_ALL"
