"""Running the real binary for the command-line run tests against the shared
loopback HTTP fixture, with nothing leaving loopback: no echo services, DNS to
a closed loopback port, no proxies."""
import json
import os
import pty
import select
import socket
import subprocess
import sys
import tempfile
import tty
import unittest

from program import BINARY as SONDO, COMMAND as SONDO_COMMAND, UNDER_WINE
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "http_fixture.py")


def closed_port():
    """A loopback port that nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


_DNS_PORT = closed_port()


class Server:
    """The HTTP fixture on 127.0.0.1, logging every request it answers."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory()
        self._log = os.path.join(self._dir.name, "requests.jsonl")
        self._process = subprocess.Popen([sys.executable, FIXTURE, "--log", self._log, "--until-stdin-closes"],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self._process.stdout.readline())

    def close(self):
        self._process.stdin.close()
        self._process.wait(timeout=30)
        self._dir.cleanup()

    def request_count(self):
        return len(self.requested_paths())

    def requested_paths(self):
        """The paths of the requests received so far, in order."""
        if not os.path.exists(self._log):
            return []
        with open(self._log, encoding="utf-8") as f:
            return [json.loads(line)["path"] for line in f if line.endswith("\n")]

    def target(self, path):
        """The target without a scheme."""
        return f"127.0.0.1:{self.port}{path}"


class ServerTestCase(unittest.TestCase):
    """One fixture server, a refused URL and a scratch directory for the class."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.dead = f"http://127.0.0.1:{closed_port()}/"
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        cls.tmp.cleanup()

    def url(self, path):
        return "http://" + self.server.target(path)

    def path(self, name):
        return os.path.join(self.tmp.name, name)


def page(text):
    """The fixture path of a text/plain page whose body is text + "\\n"."""
    return "/bytes?type=text/plain&hex=" + (text + "\n").encode().hex()


def env():
    clean = {k: v for k, v in os.environ.items()
             if not k.lower().endswith("_proxy")
             and k not in ("DISPLAY", "WAYLAND_DISPLAY", "SONDO_LOG", "SONDO_LOG_STYLE")}
    clean.update(SONDO_ECHO_URLS="", SONDO_DNS_SERVERS=f"127.0.0.1:{_DNS_PORT}")
    return clean


def run(*args, stdin=b"", extra_env=None):
    return subprocess.run([*SONDO_COMMAND, *args], input=stdin, capture_output=True, env={**env(), **(extra_env or {})},
                          timeout=120)


def run_onto_full_disk(*args, stdin=b""):
    """Runs with standard output on /dev/full, where every write fails."""
    with open("/dev/full", "wb") as full:
        return subprocess.run([*SONDO_COMMAND, *args], input=stdin, stdout=full, stderr=subprocess.PIPE, env=env(),
                              timeout=120)


def run_on_terminal(*args, stdin=b"", terminal="stdout"):
    """Runs with standard output or standard error on a pseudo-terminal (raw
    mode: the bytes as written); returns the status, what the other stream
    got, and what the terminal got."""
    if UNDER_WINE:
        raise unittest.SkipTest("Wine: its console redraws what a program writes to a terminal (cursor and "
                                "erase sequences around each character), so the bytes cannot be compared")
    master, slave = pty.openpty()
    tty.setraw(slave)
    streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, terminal: slave}
    child = subprocess.Popen([*SONDO_COMMAND, *args], stdin=subprocess.PIPE, stdout=streams["stdout"],
                             stderr=streams["stderr"], env=env())
    os.close(slave)
    child.stdin.write(stdin)
    child.stdin.close()
    screen = b""
    while select.select([master], [], [], 120)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's last writer has gone
            break
        if not chunk:
            break
        screen += chunk
    other = (child.stderr if terminal == "stdout" else child.stdout).read()
    child.wait(timeout=120)
    os.close(master)
    return child.returncode, other, screen


def json_of(data):
    return json.loads(data.decode("utf-8"))
