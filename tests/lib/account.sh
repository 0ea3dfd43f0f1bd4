# The game's own account of what it shows, for the scripts that watch the real game. Source it.
#
# A game started with ROTORIX_ACCOUNT=FILE appends one JSON line to FILE for each screen shown or closed
# ("show", "close"), a mission's start ("mission"), end message ("over") and some of its frames ("frame":
# the first and one in 40, one a second), and "picture" with the screen in front once the window shows
# what the lines before it announced. A script waits on those lines instead of hoping to catch a picture in
# the few seconds it is up, and takes its screenshot then.
#
#   account_start FILE        FILE emptied for the game about to start, nothing read yet; set ACCOUNT_PID
#                             to the game's process once it runs
#   account_await ERE [SECS]  waits (120 s unless told) for a line after the last one awaited that matches
#                             ERE; sets ACCOUNT_LINE to it. 1, with REASON set, when none comes or the game
#                             ends first
#   account_picture SCREEN [SECS]
#                             account_await for the picture with SCREEN in front
#   account_time              the game's clock (ms since it started) on ACCOUNT_LINE
# Screens: Form5 the intro, Form6 the pilot screen, Form2 the menu, Form3 the difficulty, Form1 the game.

ACCOUNT_FILE=""
ACCOUNT_PID=""
ACCOUNT_READ=0  # lines of the account already awaited past
ACCOUNT_LINE=""

account_start() {
  ACCOUNT_FILE=$1 ACCOUNT_PID="" ACCOUNT_READ=0 ACCOUNT_LINE=""
  : > "$ACCOUNT_FILE"
}

account_await() {
  local ere=$1 secs=${2:-120} deadline found
  deadline=$((SECONDS + secs))
  while :; do
    # Only whole lines: the game may be writing the last one.
    found=$(tail -n "+$((ACCOUNT_READ + 1))" "$ACCOUNT_FILE" 2> /dev/null | grep -n -m 1 -E "$ere")
    if [ -n "$found" ] && [ "$(tail -c 1 "$ACCOUNT_FILE" | od -An -c | tr -d ' ')" = '\n' ]; then
      ACCOUNT_READ=$((ACCOUNT_READ + ${found%%:*}))
      ACCOUNT_LINE=${found#*:}
      return 0
    fi
    if ! kill -0 "$ACCOUNT_PID" 2> /dev/null; then
      REASON="the game ended before its account said: $ere"
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      REASON="the game's account did not say within ${secs}s: $ere (last line: $(tail -n 1 "$ACCOUNT_FILE"))"
      return 1
    fi
    sleep 0.05
  done
}

account_picture() {
  account_await "\"e\":\"picture\",\"screen\":\"$1\"" "${2:-120}"
}

account_time() {
  local t=${ACCOUNT_LINE#*\"t\":}
  echo "${t%%,*}"
}
