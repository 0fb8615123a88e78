#!/bin/sh
# file-info stand-in: the file's path picks the answer.
[ "$1" = "file-info" ] && [ "$2" = "--archive" ] && [ "$4" = "--path" ] && [ "$6" = "--json" ] ||
  { echo "usage: sorvena file-info [-h] [options]" >&2; echo "sorvena: error: bad arguments: $*" >&2; exit 2; }
case "$5" in
  *unknown.jpg) echo "null" ;;
  *locked.jpg) echo "sorvena file-info: команда завершилась с ошибкой" >&2
               echo "StoreError: Не удалось открыть журнал импорта: база данных повреждена" >&2; exit 1 ;;
  *) printf '{"archive_path":"%s","capture_time":"2019-05-12 00:00:00","date_source":"file_name","size":3,"session_id":1,"source_path":"/s/a.jpg","imported_at":"2026-12-19 10:35:00"}\n' "$5" ;;
esac
