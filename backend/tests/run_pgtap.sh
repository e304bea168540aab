#!/usr/bin/env bash
# Runs every pgTAP file of backend/tests/sql against the devserver's database (started by
# run_with_devserver.sh) and fails on any failed, missing or extra test.
set -uo pipefail
dir=$(cd "$(dirname "$0")/sql" && pwd)
failed=0
for file in "$dir"/*_test.sql; do
  output=$(psql -X -q -h "$PENLORE_DEVSERVER_PGHOST" -U postgres -d postgres -f "$file" 2>&1)
  status=$?
  echo "$output"
  if [ "$status" -ne 0 ] || echo "$output" | grep -qE '^not ok|^# Looks like|ERROR:' ||
     ! echo "$output" | grep -qE '^ok '; then
    echo "FAILED: $(basename "$file")" >&2
    failed=1
  fi
done
exit "$failed"
