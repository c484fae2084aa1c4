"""--compressed: bodies coded with gzip, deflate and br (and a chain of them)
decoded before their charset decoding, in every form; a coded body sent
unasked shown as received with a warning in the trace; a gzip bomb that fails
its own inspection alone. The real binary against the loopback fixture."""
import json
import os
import sys
import unittest

from cli_runs_common import ServerTestCase, json_of, run
from program import UNDER_WINE

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import coded_bodies  # noqa: E402

TEXT = coded_bodies.TEXT.decode("latin-1")
MiB = 1 << 20
# The Windows build's libcurl (scripts/build-windows-deps) has zlib but
# neither brotli nor zstd: under Wine --compressed asks for gzip and deflate.
CODINGS = ("gzip", "deflate") if UNDER_WINE else ("gzip", "deflate", "br", "zstd", "gzip+br")


def as_windows_1252(data):
    """The WHATWG windows-1252 decoding (the label iso-8859-1): Python's
    cp1252 leaves five bytes undefined that the standard maps to C1 controls."""
    return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252") for b in data)


def trace_fields(stdout):
    """label -> values of the last hop of a text trace."""
    fields = {}
    for line in stdout.decode("utf-8").split("\nTrace:\n", 1)[1].split("\nHop ")[-1].splitlines()[1:]:
        label, _, value = line.strip().partition("  ")
        fields.setdefault(label, []).append(value.strip())
    return fields


class Compressed(ServerTestCase):
    def batch(self, urls, *args):
        return run("batch", *args, stdin="".join(u + "\n" for u in urls).encode())

    def test_each_coding_is_decoded_in_every_form(self):
        codings = CODINGS
        urls = [self.url("/coded/" + c) for c in codings]
        text = run("--compressed", *urls)
        self.assertEqual((text.returncode, text.stderr), (0, b""))
        reports = text.stdout.decode("utf-8").split("Responded source code:\n")[1:]
        self.assertEqual([r[:len(TEXT) + 1] for r in reports], [TEXT + "\n"] * len(codings))
        for c in codings:
            self.assertIn(("content-encoding: " + c.replace("+", ", ") + "\n").encode(), text.stdout)
        for form in (["cli", "--compressed", "-f", "json", *urls], ["--compressed", "-f", "jsonl", *urls]):
            done = run(*form)
            elements = json_of(done.stdout) if "json" in form else [json.loads(line) for line in done.stdout.splitlines()]
            self.assertEqual([e["response"]["body"] for e in elements], [TEXT] * len(codings), form)
        done = self.batch(urls, "--compressed", "-f", "json")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual([e["response"]["body"] for e in json_of(done.stdout)], [TEXT] * len(codings))

    def test_what_is_asked_for(self):
        def accept_encoding(*args):
            done = run(*args, "-f", "json", self.url("/echo"))
            headers = json.loads(json_of(done.stdout)[0]["response"]["body"])["headers"]
            return [value for name, value in headers if name.lower() == "accept-encoding"]
        # The Linux build's libcurl has all four decoders.
        self.assertEqual(accept_encoding("--compressed"), [", ".join(c for c in CODINGS if "+" not in c)])
        self.assertEqual(accept_encoding(), [])

    def test_without_the_option_a_coded_body_is_shown_as_received(self):
        codings = ("gzip", "br", "x-unknown")
        urls = [self.url("/coded/" + c) for c in codings]
        received = [as_windows_1252(coded_bodies.coded_text([c])[1]) for c in codings]
        done = run("-f", "json", *urls)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual([e["response"]["body"] for e in json_of(done.stdout)], received)
        self.assertTrue(all("trace" not in e for e in json_of(done.stdout)))
        text = run(*urls).stdout.decode("utf-8")
        self.assertEqual([r[:len(b) + 1] for r, b in zip(text.split("Responded source code:\n")[1:], received)],
                         [b + "\n" for b in received])
        self.assertNotIn("Trace", text)

    def test_the_trace_gives_both_sizes_or_warns(self):
        coded = coded_bodies.coded_text(["gzip"])[1]
        # Through a redirect: only the hop whose body is shown is concerned.
        url = self.url("/redirect-to?location=/coded/gzip")
        warning = "body is compressed (Content-Encoding: gzip) and shown as received: --compressed decodes it"
        done = run("--verbose", "-r", url)
        fields = trace_fields(done.stdout)
        self.assertEqual(fields["warning"], [warning])
        self.assertEqual(fields["response body bytes"], [str(len(coded))])
        self.assertNotIn("decoded body bytes", fields)
        self.assertEqual(done.stdout.count(b"warning"), 1)

        done = run("--verbose", "-r", "--compressed", url)
        fields = trace_fields(done.stdout)
        self.assertNotIn("warning", fields)
        self.assertEqual(fields["response body bytes"], [str(len(coded))])
        self.assertEqual(fields["decoded body bytes"], [str(len(coded_bodies.TEXT))])

        trace = json_of(run("--verbose", "-r", "--compressed", "-f", "json", url).stdout)[0]["trace"]
        self.assertEqual([(h["response_body_bytes"], h["decoded_body_bytes"], h["warnings"]) for h in trace],
                         [(0, 0, []), (len(coded), len(coded_bodies.TEXT), [])])
        trace = json_of(run("--verbose", "-r", "-f", "json", url).stdout)[0]["trace"]
        self.assertEqual(trace[1]["decoded_body_bytes"], 0)
        self.assertEqual(trace[1]["warnings"], [warning])

    def test_a_body_it_cannot_decode_fails(self):
        for codings in ("x-unknown", "corrupt-gzip"):
            url = self.url("/coded/" + codings)
            with self.subTest(codings=codings):
                done = run("--compressed", "-f", "json", "--fail-on-error", url)
                self.assertEqual(done.returncode, 1)
                self.assertTrue(json_of(done.stdout)[0]["error"].startswith(
                    "error decoding response body for url (" + url + "): "), done.stdout)

    def test_the_limit_counts_decoded_bytes(self):
        # 2 MiB of zeros in about 2 KB of gzip: the limit is reached by the
        # decoded body, whatever the length the server announced.
        url = self.url(f"/gzip-bomb?bytes={2 * MiB}")
        for limit, fits in (("2M", True), (str(2 * MiB - 1), False)):
            with self.subTest(limit=limit):
                done = run("--compressed", "--max-body-size", limit, "-f", "json", url)
                element = json_of(done.stdout)[0]
                if fits:
                    self.assertEqual(element["response"]["body"], "\0" * (2 * MiB))
                else:
                    self.assertEqual(element["error"], f"request or response body error for url ({url}): response "
                                                       f"body larger than the limit of {2 * MiB - 1} bytes "
                                                       "(--max-body-size)")

    def test_a_coded_length_over_the_limit_is_no_refusal(self):
        # 4096 bytes that gzip makes longer: the announced length is over the
        # limit, the decoded body is not.
        coded = len(coded_bodies.gzip_of_noise(4096))
        self.assertGreater(coded, 4096)
        done = run("--compressed", "--max-body-size", "4096", "--verbose", "-f", "json",
                   self.url("/gzip-noise?bytes=4096"))
        element = json_of(done.stdout)[0]
        self.assertIn("response", element, element.get("error"))
        self.assertEqual((element["trace"][0]["response_body_bytes"], element["trace"][0]["decoded_body_bytes"]),
                         (coded, 4096))
        done = run("--compressed", "--max-body-size", "4095", "-f", "json", self.url("/gzip-noise?bytes=4096"))
        self.assertIn("larger than the limit of 4095 bytes", json_of(done.stdout)[0]["error"])

    def test_a_gzip_bomb_fails_alone(self):
        # 10 GiB of zeros as 10 MB of gzip, beside a good page.
        bomb, good = self.url("/gzip-bomb"), self.url("/coded/gzip")
        for concurrency in ("1", "2"):
            with self.subTest(concurrency=concurrency):
                done = self.batch([bomb, good], "--compressed", "--max-body-size", "64M", "-c", concurrency,
                                  "-f", "json", "--fail-on-error", "--timeout", "60")
                self.assertEqual((done.returncode, done.stderr), (1, b""))
                document = json_of(done.stdout)
                failed = [e for e in document if "error" in e]
                succeeded = [e for e in document if "response" in e]
                self.assertEqual([e["error"] for e in failed],
                                 [f"request or response body error for url ({bomb}): response body larger than "
                                  "the limit of 67108864 bytes (--max-body-size)"])
                self.assertEqual([e["response"]["body"] for e in succeeded], [TEXT])
        # The text form says the same on its error line.
        done = run("--compressed", "--max-body-size", "64M", bomb)
        self.assertEqual(done.stderr, f"Error: request or response body error for url ({bomb}): response body "
                                      "larger than the limit of 67108864 bytes (--max-body-size)\n".encode())


if __name__ == "__main__":
    unittest.main()
