#!/bin/sh
# Starts a device helper that stays in the backend's process group and records the SIGTERM it
# gets into <scratch>/helper-signal; the backend itself then waits.
scratch="$3"
sh -c 'trap "echo TERM > \"$1/helper-signal\"; exit 0" TERM; echo "HELPER READY"; while :; do sleep 0.05; done' helper "$scratch" &
while :; do sleep 1000; done
