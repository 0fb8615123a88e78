#!/bin/sh
# history-json stand-in: the archive path picks the behaviour.
[ "$1" = "history-json" ] && [ "$2" = "--archive" ] || { echo "bad arguments: $*" >&2; exit 2; }
case "$3" in
  *fail-empty) exit 1 ;;
  *english) echo "database disk image is malformed" >&2; exit 1 ;;
  *usage-russian) printf 'usage: sorvena history-json [-h] [options]\nsorvena: error: Папка архива не найдена: %s\n' "$3" >&2; exit 2 ;;
  *usage) printf 'usage: sorvena history-json [-h] [options]\nsorvena: error: --archive is required\n' >&2; exit 2 ;;
  *fail) printf 'Не удалось открыть журнал импорта.\n\nsqlite: disk I/O error' >&2; exit 1 ;;
  *killed) kill -KILL $$ ;;
  *) printf '[{"id": 1, "archive_path": "%s", "bad": "\377"}]\n' "$3"
     echo "warning on stderr" >&2 ;;
esac
