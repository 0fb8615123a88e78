#!/bin/sh
# iphone-repair stand-in: $REPAIR_OUTCOME picks the behaviour.
[ "$1" = "iphone-repair" ] && [ $# -eq 1 ] || { echo "bad arguments: $*" >&2; exit 2; }
case "$REPAIR_OUTCOME" in
  restarted) printf 'Служба подключения iPhone перезапущена.\n\nТеперь подключите iPhone снова.\n' ;;
  cancelled) printf 'Не удалось восстановить подключение iPhone.\n\nRequest dismissed\n'
             echo "pkexec warning" >&2; exit 1 ;;
  crashed) echo "progress that is no message"
           printf 'sorvena iphone-repair: команда завершилась с ошибкой\nCommandStartError: Не удалось запустить программу pkexec: No such file or directory (os error 2)\n' >&2
           exit 1 ;;
  killed) kill -KILL $$ ;;
  *) echo "unknown outcome: $REPAIR_OUTCOME" >&2; exit 2 ;;
esac
