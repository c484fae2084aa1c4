"""The executable's streams, bytes and exit statuses for the version banner,
help, usage errors, dispatch and the window path without a display."""
import os
import subprocess
import unittest

from program import COMMAND as SONDO_COMMAND, UNDER_WINE

BANNER = (
    "sondo \u2014 HTTP inspector\r\n\r\nName: sondo\r\nVersion: 1.1.3\r\n"
    "Description: Sondo - GUI + CLI HTTP inspector\r\nAuthors: The sondo developers\r\n"
    "Homepage: https://sondo.dev\r\n\r\n"
    "Thank you for trying sondo \u2014 a small, focused HTTP inspection tool. "
    "Visit the project homepage to learn more and contribute.\r\n\n"
).encode()


def run(*args):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(SONDO_ECHO_URLS="", SONDO_DNS_SERVERS="127.0.0.1:9")
    return subprocess.run([*SONDO_COMMAND, *args], capture_output=True, env=env, timeout=60)


class Foundation(unittest.TestCase):
    def test_version_banner_wins_wherever_it_stands(self):
        for args in (["--version"], ["-v"], ["cli", "example.invalid", "-v"], ["--undeclared", "--version"],
                     ["--data", "-v"], ["--help", "-v"]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stdout, BANNER)
                self.assertEqual(done.stderr, b"")

    def test_usage_errors(self):
        for args in (["-V"], ["--Version"], ["--timeout", "-1", "x"], ["batch", "a", "b"], ["-t", "abc", "x"],
                     ["batch", "--concurrency", "x"], [b"\xff\xfe".decode("latin-1")]):
            with self.subTest(args=args):
                if UNDER_WINE and args[0].startswith("\xff"):
                    self.skipTest("Wine: the argument reaches the program already converted to UTF-16, "
                                  "so bytes that are not UTF-8 arrive as valid characters")
                done = run(*[a.encode("latin-1") if a.startswith("\xff") else a for a in args])
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                self.assertNotEqual(done.stderr, b"")

    def test_help(self):
        for args in (["--help"], ["help"], ["help", "cli"], ["cli", "-h"], ["batch", "--help"]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 0)
                self.assertIn(b"Usage:", done.stdout)
                self.assertEqual(done.stderr, b"")

    def test_missing_url(self):
        done = run("cli")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (2, b"", b"No URL provided\n"))
        done = run("--ssl", "cli", "-q")
        self.assertEqual((done.returncode, done.stderr), (2, b"No URL provided\n"))

    def test_no_work_opens_the_window_which_fails_without_a_display(self):
        for args in (["--quiet"], ["--verbose"], ["-q", "--ssl"]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, b"")
                self.assertTrue(done.stderr.startswith(b"GUI error: "), done.stderr)
                self.assertTrue(done.stderr.endswith(b"\n"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
