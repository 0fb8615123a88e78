#!/bin/sh
# Bytes that are not UTF-8 in the middle of a line, on both streams.
printf 'до \377\376 после\n'
printf 'ошибка \300\n' >&2
