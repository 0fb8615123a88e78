#!/bin/sh
# A command-line error: usage on standard error, status 2.
echo "вывод"
echo "usage: sorvena [-h]" >&2
echo "sorvena: error: the following arguments are required: --dest" >&2
exit 2
