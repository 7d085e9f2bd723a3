#!/usr/bin/env bash
# Runs README's fleet playbook with Ansible on the local connection against
# the built program, so that the recipe cannot rot: the playbook must keep a
# document per host that is valid against the published schema, fail the
# host only when the program could not run, and name what did not pass.
#
#   fleet_test.sh PATH/TO/vexo README.md docs/report.schema.json
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

binary=$1
readme=$2
schema=$3
for tool in ansible-playbook python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "fleet_test: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
mkdir -p "$work/opt" "$work/reports" "$work/home"
cp "$binary" "$work/opt/vexo"
own_curl="$(dirname "$binary")/libvexo-curl.so.4"
[[ -f $own_curl ]] && cp "$own_curl" "$work/opt/"

unset LANGUAGE LC_MESSAGES
export LC_ALL=C.UTF-8 LANG=C.UTF-8
no_traffic_out
coproc SERVER { exec python3 "$(dirname "${BASH_SOURCE[0]}")/lookup_server.py" 203.0.113.7; }
read -r open_port closed_port <&"${SERVER[0]}"
trap 'kill $SERVER_PID 2>/dev/null; rm -rf "$work"' EXIT

# Ansible keeps its own state under HOME and its temporary folders; all of
# it stays in this test's folder.
export HOME=$work/home ANSIBLE_LOCAL_TEMP=$work/home/tmp ANSIBLE_REMOTE_TEMP=$work/home/tmp
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_HOST_KEY_CHECKING=0
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 NO_PROXY=127.0.0.1

# The playbook exactly as README shows it: the fenced block after the marker.
awk '/<!-- fleet playbook/ {found=1; next}
     found && /^```yaml/ {inside=1; next}
     inside && /^```/ {exit}
     inside {print}' "$readme" >"$work/playbook.yml"
check "README holds the fleet playbook" '[[ $(grep -c "ansible.builtin" "$work/playbook.yml") -ge 3 ]]'

cat >"$work/opt/fleet.yaml" <<YAML
cli_output: json
redact: [mac]
public_ip_services: ["http://127.0.0.1:$open_port/ip"]
profiles:
  - name: quick
    checks:
      - {type: tcp, name: open, host: 127.0.0.1, port: $open_port}
      - {type: tcp, name: closed, host: 127.0.0.1, port: $closed_port}
YAML

play() {
  ansible-playbook -i "localhost," -c local "$work/playbook.yml" \
    -e "vexo=$work/opt/vexo" -e "vexo_config=$work/opt/fleet.yaml" \
    -e "reports=$work/reports" "$@" >"$work/play.log" 2>&1
}

play
status=$?
check "a failed check does not fail the host" '[[ $status -eq 0 ]]' || cat "$work/play.log"
check "the debug task names what did not pass" 'grep -q "127.0.0.1:$closed_port" "$work/play.log"'
check "one report kept on the controller" '[[ -s "$work/reports/localhost.json" ]]'
python3 - "$work/reports/localhost.json" "$schema" "$closed_port" <<'PY'
import json, sys
import jsonschema
doc = json.load(open(sys.argv[1], encoding="utf-8"))
schema = json.load(open(sys.argv[2], encoding="utf-8"))
jsonschema.validate(doc, schema)
items = doc["run"]["items"]
assert [i["status"] for i in items] == ["pass", "fail"], items
assert items[1]["target"].endswith(":" + sys.argv[3]), items[1]
assert doc["redacted"] == ["mac"], doc["redacted"]
PY
valid=$?
check "the kept report is valid and tells the run" '[[ $valid -eq 0 ]]'

# A program that cannot run its profile (status 2) fails the host.
play -e "vexo_profile=no such profile"
status=$?
check "an unknown profile fails the host" '[[ $status -ne 0 ]] && grep -q "failed=1" "$work/play.log"'

finish
