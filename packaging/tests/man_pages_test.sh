#!/usr/bin/env bash
# The manual pages render without a warning, and penlore-cli(1) names every command that
# `penlore-cli --help` lists.
#   man_pages_test.sh PENLORE_CLI CLI_PAGE OTHER_PAGE...
set -euo pipefail
cli=$1
shift
cli_page=$1
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "FAIL: $page renders with warnings:"; echo "$warnings"; status=1
  fi
done
rendered=$(groff -man -Tascii -P-cbou -rLL=200n "$cli_page")
commands=$("$cli" --help | sed -n '/^Commands:/,/^$/p' | grep -E '^  [a-z]' | awk '{print $1}')
[ -n "$commands" ] || { echo "FAIL: --help lists no commands"; exit 1; }
for command in $commands; do
  # Each command heads an entry of the page, as it heads its line in --help.
  if ! grep -qE "^ +$command( |\$)" <<<"$rendered"; then
    echo "FAIL: '$command' is in --help but has no entry in the manual page"; status=1
  fi
done
for option in $("$cli" --help | sed -n '/^Options:/,$p' | grep -oE '^  --[a-z]+'); do
  grep -qF -- "$option" <<<"$rendered" || { echo "FAIL: option $option missing from the page"; status=1; }
done
[ "$status" -eq 0 ] && echo "ok: $(wc -w <<<"$commands") commands and the options in the page"
exit "$status"
