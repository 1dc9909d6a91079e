#!/usr/bin/env bash
# A session bus of a run's own (the demo's, the display tests'): without one, the first GTK
# program on an X display starts one through dbus-launch, which writes into HOME and outlives
# the run with the services it starts. This one listens on <folder>/bus, starts no service on
# request, and prints its address as its first line of output. It is the bus itself (the pid
# of this script) and runs until ended.
#   session-bus.sh <folder>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <folder>" >&2; exit 2; }
folder=$1
python3 - "$folder/bus" "$folder/session-bus.conf" <<'PY'
import os, sys
from xml.sax.saxutils import escape
# An address keeps these bytes as they are and escapes every other.
kept = b"-_/.\\*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
address = "unix:path=" + "".join(chr(b) if b in kept else "%%%02x" % b
                                 for b in os.fsencode(sys.argv[1]))
with open(sys.argv[2], "w") as config:
    config.write('<busconfig><type>session</type><listen>%s</listen><auth>EXTERNAL</auth>'
                 '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                 '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n'
                 % escape(address))
PY
exec dbus-daemon --config-file="$folder/session-bus.conf" --nofork --nopidfile --print-address=1
