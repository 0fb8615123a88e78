#!/bin/sh
# Prints a few lines, then waits until it is stopped.
echo "строка 1"
echo "строка 2"
echo "READY"
exec sleep 1000
