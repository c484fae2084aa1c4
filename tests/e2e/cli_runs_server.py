"""A small loopback HTTP/1.1 server for the command-line run tests.

Routes:
  /ok               200, text/plain, "hello\n"
  /page/<name>      200, text/plain, "<name>\n"
  /slow/<ms>        waits <ms> milliseconds, then 200 "slow <ms>\n"
  /echo             200, body "<METHOD> <request body>"
  /status/<code>    that status, empty body
Every request is logged as (method, path) in `requests`.
"""
import http.server
import socket
import threading
import time


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body_in = self.rfile.read(length) if length else b""
        self.server.requests.append((self.command, self.path))
        status, body = 200, b""
        parts = self.path.split("/")
        if self.path == "/ok":
            body = b"hello\n"
        elif self.path.startswith("/page/"):
            body = parts[2].encode() + b"\n"
        elif self.path.startswith("/slow/"):
            time.sleep(int(parts[2]) / 1000)
            body = b"slow " + parts[2].encode() + b"\n"
        elif self.path == "/echo":
            body = self.command.encode() + b" " + body_in
        elif self.path.startswith("/status/"):
            status = int(parts[2])
        else:
            status = 404
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = _answer
    do_POST = _answer


class Server:
    """Serves on 127.0.0.1 at a free port until stopped (a context manager)."""

    def __init__(self):
        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._httpd.daemon_threads = True
        self._httpd.requests = []
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)

    @property
    def requests(self):
        return self._httpd.requests

    def url(self, path):
        return f"127.0.0.1:{self.port}{path}"

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._httpd.shutdown()
        self._httpd.server_close()


def closed_port():
    """A loopback port that nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
