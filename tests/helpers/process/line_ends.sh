#!/bin/sh
# One line ended by CR LF, a blank line, then a last line without any line end.
printf 'первая строка\r\n'
printf '\n'
printf 'последняя'
