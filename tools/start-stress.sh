#!/usr/bin/env bash
# Starts the program COUNT times in a row in a real X server (Xvfb on display DISPLAYNUM), each
# copy right after SIGTERM to the one before, with a hand-over arriving while it starts. Each
# copy's exit status is checked: 0 is a clean close; 143 is a SIGTERM that came while the
# program was still being loaded, before it could take the signal; anything else (134 is an
# abort) is reported with the copy's output. Core files land in the temporary folder it names.
#   tools/start-stress.sh [BINARY] [COUNT] [DISPLAYNUM]
set -u
root_dir="$(cd "$(dirname "$0")/.." && pwd)"
bin=$(realpath "${1:-$root_dir/build/bin/tolvane}")
n=${2:-50}
disp=${3:-17}
root=$(mktemp -d /tmp/tolvane-stress.XXXXXX)
export HOME=$root/home XDG_DATA_HOME=$root/home/share XDG_CONFIG_HOME=$root/home/config XDG_RUNTIME_DIR=$root/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$root/files"
chmod 700 "$XDG_RUNTIME_DIR"
for i in 1 2 3 4 5; do echo x > "$root/files/f$i.txt"; done
Xvfb ":$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 1
export DISPLAY=":$disp"
ulimit -c unlimited
cd "$root"
"$bin" > "$root/out0.txt" 2>&1 &
cur=$!
sleep 1.5
clean=0 early=0 bad=0
check() { # copy number, status
  case $2 in
    0) clean=$((clean + 1)) ;;
    143) early=$((early + 1)) ;;
    *) bad=$((bad + 1)); echo "copy $1 ended with $2"; cat "$root/out$1.txt" ;;
  esac
}
for i in $(seq 1 "$n"); do
  kill -TERM "$cur"
  "$bin" > "$root/out$i.txt" 2>&1 &
  next=$!
  (sleep "0.$((RANDOM % 4))"; "$bin" --handover "$root/files/f$((i % 5 + 1)).txt" >/dev/null 2>&1) &
  wait "$cur"
  check $((i - 1)) $?
  sleep "0.$((RANDOM % 10))"
  cur=$next
done
kill -TERM "$cur"
wait "$cur"
check "$n" $?
# A hand-over that found no copy listening started one itself: it ends too, by its socket's pid.
sleep 3
for s in "$XDG_RUNTIME_DIR"/tolvane/TTolvMain.*; do
  [ -e "$s" ] && kill -TERM "${s##*.}" 2>/dev/null
done
for j in $(jobs -p); do [ "$j" != "$xpid" ] && wait "$j"; done
kill "$xpid"
ls "$root"/core* 2>/dev/null
echo "clean=$clean early=$early other=$bad folder=$root"
[ "$bad" -eq 0 ]
