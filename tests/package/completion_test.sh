#!/usr/bin/env bash
# Tab completion of orlanctl as bash-completion runs it: for each command line
# typed so far, the words offered.
# Usage: tests/package/completion_test.sh COMPLETION-FILE DIR-WITH-ORLANCTL
set -uo pipefail
completion=$(realpath "$1")
export PATH="$(realpath "$2"):$PATH"
source /usr/share/bash-completion/bash_completion
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir "$work/files" && cd "$work/files"
orlanctl invoke load_preset '{"name": "default"}' > pump.json
{ orlanctl configs save 'Pump 1' pump.json && orlanctl configs save Fan pump.json; } 2>/dev/null ||
  exit 1
touch firmware.hex old.cfg notes.txt journal.csv
mkdir sub

# The words offered for LINE (completing its last word), sorted, one line.
offered() {
  local line=$1
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _orlanctl orlanctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

failures=0
check() {
  local got
  got=$(offered "$1")
  if [[ $got != "$2" ]]; then
    printf 'FAIL: "%s"\n  offered:  %s\n  expected: %s\n' "$1" "$got" "$2"
    failures=$((failures + 1))
  fi
}

# The verbs, a verb's options, the configs actions.
check "orlanctl " "apply configs diagnose flash help invoke journal monitor ports read replace write"
check "orlanctl -" "--help --version -V -h"
check "orlanctl help m" "monitor"
check "orlanctl read --" "--events --help --port --timeout"
check "orlanctl write --port /dev/ttyUSB0 --re" "--reboot-timeout"
check "orlanctl write --port /dev/ttyUSB0 --d" "--dry-run"
check "orlanctl apply --" "--help --json --port --yes"
check "orlanctl apply --port /dev/ttyUSB0 --port /dev/ttyUSB1 --y" "--yes"
check "orlanctl replace --" "--help --json --old --port --yes"
check "orlanctl replace --old 00:00:01:23:45:67 --p" "--port"
check "orlanctl configs " "delete export import import-legacy list save show"
check "orlanctl configs import pump.json --s" "--save"
check "orlanctl journal " "export"
check "orlanctl journal --" "--help --json --serial --since"
check "orlanctl journal --serial 00:00:01:23:45:67 --si" "--since"
check "orlanctl journal export " "journal.csv sub"
check "orlanctl journal export --" "--help --serial --since"
# Files of the kind the argument wants (and folders to walk into).
check "orlanctl write --port /dev/ttyUSB0 " "pump.json sub"
check "orlanctl apply --port /dev/ttyUSB0 --port /dev/ttyUSB1 " "pump.json sub"
check "orlanctl flash --port /dev/ttyUSB0 " "firmware.hex sub"
check "orlanctl configs import-legacy " "old.cfg sub"
check "orlanctl invoke --file " "firmware.hex old.cfg pump.json sub"
check "orlanctl configs save Fan " "pump.json sub"
# One file only: the verb takes no second.
check "orlanctl flash firmware.hex " ""
# Stored configurations by name, quoted where they need it.
check "orlanctl configs show " 'Fan Pump\ 1'
check "orlanctl configs delete P" 'Pump\ 1'
# Commands of invoke by name; nothing for the JSON arguments or a time.
check "orlanctl invoke list_p" "list_ports list_presets"
check "orlanctl invoke list_ports " ""
check "orlanctl read --timeout " ""
check "orlanctl replace --port /dev/ttyUSB0 --old " ""
check "orlanctl replace --port /dev/ttyUSB0 " ""
# --port offers paths when none of the ports orlanctl lists fits.
check "orlanctl monitor --port su" "sub"

if ((failures)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "completion: ok"
