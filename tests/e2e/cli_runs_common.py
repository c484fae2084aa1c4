"""Running the real binary for the command-line run tests, with nothing
leaving loopback: no echo services, DNS to a closed loopback port, no proxies."""
import json
import os
import subprocess

from cli_runs_server import closed_port

SONDO = os.environ["SONDO_BIN"]
_DNS_PORT = closed_port()


def env():
    clean = {k: v for k, v in os.environ.items()
             if not k.lower().endswith("_proxy") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    clean.update(SONDO_ECHO_URLS="", SONDO_DNS_SERVERS=f"127.0.0.1:{_DNS_PORT}")
    return clean


def run(*args, stdin=b""):
    return subprocess.run([SONDO, *args], input=stdin, capture_output=True, env=env(), timeout=120)




def json_of(data):
    return json.loads(data.decode("utf-8"))
