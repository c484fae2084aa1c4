"""--each-address on the top level, `cli` and `batch`: the public DNS stub
gives one name three loopback addresses, each with a server of its own on
one port, and the comparison finds exactly the differences planted among
them, in text and JSON."""
import hashlib
import json
import os
import subprocess
import unittest

from cli_runs_common import FIXTURE, UNDER_WINE, ServerTestCase, json_of, run
from cli_runs_controls_test import CA_SCRIPT, DNS_STUB, Fixture, ipv6_loopback

ADDRESSES = ["127.0.0.2", "127.0.0.3", "::1"]


def rows(text):
    """The table's rows by address."""
    table = {}
    for line in text.split("\n")[1:]:
        if not line:
            break
        table[line.split()[0]] = line
    return table


@unittest.skipUnless(ipv6_loopback(), "no IPv6 on loopback")
class EachAddress(ServerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.fixtures = []
        subprocess.run(["/bin/sh", CA_SCRIPT, cls.tmp.name], check=True)
        pem = lambda name: os.path.join(cls.tmp.name, name)
        # many.test: 127.0.0.2 and 127.0.0.3 with one certificate, ::1 with
        # another that expires sooner; all on one port.
        first = cls.start(FIXTURE, "--host", "127.0.0.2", "--tls", pem("many.pem"), pem("many.key"))
        cls.port = first.port
        cls.start(FIXTURE, "--host", "127.0.0.3", "--port", str(cls.port), "--tls", pem("many.pem"), pem("many.key"))
        cls.start(FIXTURE, "--host", "::1", "--port", str(cls.port), "--tls", pem("many-sooner.pem"),
                  pem("many-sooner.key"))
        # alike.test: the two servers with the same certificate; one.test: one address.
        zone = {"many.test": {"A": ADDRESSES[:2], "AAAA": ADDRESSES[2:]},
                "alike.test": {"A": ADDRESSES[:2]}, "one.test": {"A": ["127.0.0.2"]}}
        cls.dns = cls.start(DNS_STUB, "--zone-json", json.dumps(zone))
        cls.env = {"SONDO_DNS_SERVERS": f"127.0.0.1:{cls.dns.port}", "SSL_CERT_FILE": pem("ca.pem")}
        # Only 127.0.0.3 answers this one with 503.
        cls.planted = f"/status-on?host=127.0.0.3&code=503"

    @classmethod
    def start(cls, *args):
        fixture = Fixture(*args)
        cls.fixtures.append(fixture)
        return fixture

    @classmethod
    def tearDownClass(cls):
        for fixture in cls.fixtures:
            fixture.close()
        super().tearDownClass()

    def site(self, name, path):
        return f"https://{name}:{self.port}{path}"

    def run_here(self, *args):
        return run(*args, extra_env=self.env)

    def test_the_planted_differences_in_text(self):
        url = self.site("many.test", self.planted)
        for level in ((), ("cli",)):
            with self.subTest(level=level):
                done = self.run_here(*level, "--each-address", url)
                self.assertEqual(done.returncode, 0, done.stderr)
                text = done.stdout.decode()
                self.assertTrue(text.startswith(f"Each address of {url} (3 from public DNS):\n"), text)
                table = rows(text)
                self.assertEqual(list(table), ADDRESSES)
                self.assertIn("200 OK", table["127.0.0.2"])
                self.assertIn("503 Service Unavailable", table["127.0.0.3"])
                # Under Wine libcurl negotiates no HTTP/2.
                version = "HTTP/1.1" if UNDER_WINE else "HTTP/2"
                for row in table.values():
                    self.assertIn(f"  {url}  {version}  certificate sha256 ", row)
                    self.assertIn("  body 9 bytes, sha256 ", row)
                    self.assertRegex(row, r"  \d+ ms$")
                lines = text.split("\n\n", 1)[1].splitlines()
                self.assertEqual(len(lines), 2, text)
                self.assertEqual(lines[0], "status differs: 127.0.0.3 503 Service Unavailable, others 200 OK")
                self.assertRegex(lines[1], r"^certificate differs: ::1 sha256 [0-9a-f]{16} expires \d{4}-\d\d-\d\d, "
                                           r"others sha256 [0-9a-f]{16} expires \d{4}-\d\d-\d\d$")
        # --fail-on-error: a different status is no failure.
        self.assertEqual(self.run_here("--each-address", "--fail-on-error", url).returncode, 0)

    def test_the_planted_differences_in_json(self):
        url = self.site("many.test", self.planted)
        for form in ("json", "jsonl"):
            with self.subTest(form=form):
                done = self.run_here("-f", form, "--each-address", url)
                self.assertEqual(done.returncode, 0, done.stderr)
                element = json_of(done.stdout)[0] if form == "json" else json.loads(done.stdout)
                self.assertNotIn("response", element)
                self.assertEqual([a["address"] for a in element["addresses"]], ADDRESSES)
                self.assertEqual([a["response"]["status_code"] for a in element["addresses"]], [200, 503, 200])
                self.assertEqual({a["response"]["body"] for a in element["addresses"]}, {"same body"})
                # Each address's connection went where it was pinned, under the name.
                fingerprints = [a["certificate_sha256"] for a in element["addresses"]]
                self.assertEqual(fingerprints[0], fingerprints[1])
                self.assertNotEqual(fingerprints[0], fingerprints[2])
                self.assertRegex(fingerprints[0], "^[0-9a-f]{64}$")
                self.assertEqual([d["field"] for d in element["differences"]], ["status", "certificate"])
                self.assertEqual(element["differences"][0]["values"],
                                 {"127.0.0.2": "200 OK", "127.0.0.3": "503 Service Unavailable", "::1": "200 OK"})
                self.assertEqual(set(element["differences"][1]["values"]), set(ADDRESSES))

    def test_fingerprint_is_the_certificates_own(self):
        done = self.run_here("-f", "json", "--each-address", self.site("one.test", "/status-on?host=x&code=1"))
        element = json_of(done.stdout)[0]
        der = subprocess.run(["openssl", "x509", "-in", self.path("many.pem"), "-outform", "DER"],
                             capture_output=True, check=True).stdout
        self.assertEqual(element["addresses"][0]["certificate_sha256"], hashlib.sha256(der).hexdigest())

    def test_all_alike_and_one_address(self):
        done = self.run_here("--each-address", self.site("alike.test", "/status-on?host=none&code=500"))
        self.assertEqual(done.returncode, 0, done.stderr)
        text = done.stdout.decode()
        self.assertEqual(list(rows(text)), ADDRESSES[:2])
        self.assertTrue(text.endswith("\n\nall 2 addresses agree\n"), text)

        done = self.run_here("--each-address", "-f", "json", self.site("one.test", "/whoami"))
        element = json_of(done.stdout)[0]
        self.assertEqual([a["address"] for a in element["addresses"]], ["127.0.0.2"])
        self.assertEqual(element["differences"], [])
        done = self.run_here("--each-address", self.site("one.test", "/whoami"))
        self.assertTrue(done.stdout.decode().endswith("\n\none address: nothing to compare\n"), done.stdout)
        # An address literal is its own one address, asked for no lookup.
        done = self.run_here("-k", "--each-address", f"https://127.0.0.3:{self.port}/whoami")
        text = done.stdout.decode()
        self.assertEqual(list(rows(text)), ["127.0.0.3"])
        self.assertTrue(text.endswith("\n\none address: nothing to compare\n"), text)

    def test_no_public_dns_answer(self):
        url = self.site("nowhere.test", "/")
        done = self.run_here("--each-address", url)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr.decode(),
                         "Error: No address for nowhere.test in public DNS: nothing to inspect with --each-address\n")
        self.assertEqual(self.run_here("--each-address", "--fail-on-error", url).returncode, 1)

    def test_no_har_form(self):
        for words in ([self.site("many.test", "/")], ["cli", self.site("many.test", "/")], ["batch", os.devnull]):
            with self.subTest(words=words):
                done = self.run_here(*words[:-1], "-f", "har", "--each-address", words[-1])
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(done.stderr, b"--each-address has no HAR form: use -f text, json or jsonl\n")

    def test_redirects_and_verbose(self):
        # Every address redirects to the same place; -r compares where it ended.
        url = self.site("many.test", "/redirect/1")
        done = self.run_here("-r", "--verbose", "--each-address", url)
        self.assertEqual(done.returncode, 0, done.stderr)
        text = done.stdout.decode()
        for row in rows(text).values():
            self.assertIn(self.site("many.test", "/redirect/0"), row)
        for address in ADDRESSES:
            self.assertIn(f"\nTrace of {address}:\n", text)
        self.assertIn("certificate differs: ::1", text)
        self.assertNotIn("status differs", text)
        # Every hop of each address went to that address, none over another's connection.
        element = json_of(self.run_here("-r", "--verbose", "-f", "json", "--each-address", url).stdout)[0]
        for entry in element["addresses"]:
            self.assertEqual([hop["remote_address"] for hop in entry["trace"]], [entry["address"]] * 2)

    def test_batch_lines_each_compared(self):
        listing = self.path("urls.txt")
        with open(listing, "w") as f:
            f.write(self.site("many.test", self.planted) + "\n" + self.site("alike.test", "/whoami") + "\n")
        summary = self.path("summary.json")
        done = self.run_here("batch", "-c", "2", "-f", "jsonl", "--each-address", "--summary-json", summary, listing)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(summary) as f:
            self.assertEqual(json.load(f)["status_classes"], {"differ": 2})
        lines = sorted((json.loads(line) for line in done.stdout.decode().splitlines()), key=lambda e: e["index"])
        self.assertEqual([[d["field"] for d in line["differences"]] for line in lines],
                         [["status", "certificate"], ["body"]])
        done = self.run_here("batch", "--each-address", listing)
        text = done.stdout.decode()
        self.assertIn("========== Request 1 ==========", text)
        self.assertIn("body differs: 127.0.0.2 ", text)

    def test_same_host_on_lines_at_once(self):
        # The run's connections share one DNS cache: lines of one host at
        # once must each still reach every address, none another's pin.
        listing = self.path("same.txt")
        with open(listing, "w") as f:
            f.write((self.site("many.test", "/whoami") + "\n") * 8)
        done = self.run_here("batch", "-c", "8", "-f", "jsonl", "--verbose", "--each-address", listing)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
        self.assertEqual(len(lines), 8)
        for line in lines:
            for entry in line["addresses"]:
                self.assertEqual([hop["remote_address"] for hop in entry["trace"]], [entry["address"]],
                                 line["index"])


if __name__ == "__main__":
    unittest.main()
