#!/bin/sh
# Leaves a program behind that keeps the output pipe open until <scratch>/release appears.
scratch="$3"
( while [ ! -e "$scratch/release" ]; do sleep 0.02; done; echo "поздняя строка" ) &
echo "pid $$"
echo "backend done"
exit 0
