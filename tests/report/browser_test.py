#!/usr/bin/env python3
"""Opens report pages in Debian's Chromium, headless, with the network off, and reads them through
the DOM: one section for each entry (or each changed entry), every player loads and lasts as long
as its entry within 10 ms, every waveform has a path, the page needs no script, and the browser
made no network request.

    browser_test.py ZUMEL_CLI ARCHIVE

ARCHIVE is the sample archive of the build; the test changes a few of its entries for the page of
a change. As root, the test runs in a network namespace of its own, with only loopback up.
"""
import json
import math
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import wave

ISOLATED = "ZUMEL_BROWSER_TEST_ISOLATED"


def isolate():
    """As root, runs this test again in a network namespace of its own; elsewhere, goes on."""
    if os.geteuid() != 0 or os.environ.get(ISOLATED) or not shutil.which("unshare") or not shutil.which("ip"):
        return
    env = dict(os.environ, **{ISOLATED: "1"})
    command = ["unshare", "--net", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", sys.executable] + sys.argv
    sys.exit(subprocess.run(command, env=env).returncode)


def write_tone(path, rate, channels, sample_width, seconds, frequency):
    frames = int(rate * seconds)
    scale = 127 if sample_width == 1 else 20000
    data = bytearray()
    for i in range(frames):
        value = int(scale * 0.5 * math.sin(2 * math.pi * frequency * i / rate))
        for _ in range(channels):
            data += struct.pack("<B", value + 128) if sample_width == 1 else struct.pack("<h", value)
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(sample_width)
        out.setframerate(rate)
        out.writeframes(bytes(data))


class Browser:
    """Chromium driven through chromedriver's WebDriver protocol on loopback."""

    def __init__(self, folder):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.driver = subprocess.Popen(["chromedriver", f"--port={self.port}"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                self.call("GET", "/status")
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        # Chromium's sandbox needs user namespaces that a machine may not grant; the pages are our
        # own, opened from a folder of the test's.
        arguments = ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-default-apps", "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
                     f"--user-data-dir={folder}/profile"]
        capabilities = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {"binary": "/usr/bin/chromium", "args": arguments},
            "goog:loggingPrefs": {"performance": "ALL"},
        }}}
        self.session = self.call("POST", "/session", capabilities)["sessionId"]
        self.call("POST", f"/session/{self.session}/timeouts", {"script": 30000})

    def call(self, method, path, body=None):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method=method,
                                         data=json.dumps(body).encode() if body is not None else None,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as response:
            return json.loads(response.read())["value"]

    def open(self, path):
        self.call("POST", f"/session/{self.session}/url", {"url": "file://" + path})

    def run(self, script, asynchronous=False):
        kind = "async" if asynchronous else "sync"
        return self.call("POST", f"/session/{self.session}/execute/{kind}", {"script": script, "args": []})

    def requests(self):
        """Every request since the last call: the address asked for, and the document that asked."""
        entries = self.call("POST", f"/session/{self.session}/se/log", {"type": "performance"})
        asked = []
        for entry in entries:
            message = json.loads(entry["message"])["message"]
            if message["method"] in ("Network.requestWillBeSent", "Network.webSocketCreated"):
                params = message["params"]
                asked.append((params.get("request", params).get("url", ""), params.get("documentURL", "")))
        return asked

    def close(self):
        try:
            self.call("DELETE", f"/session/{self.session}")
        finally:
            self.driver.terminate()
            self.driver.wait(timeout=20)


# Waits for every player to load its sound's length, or to fail, and says what each found.
PLAYERS = """
const done = arguments[arguments.length - 1];
const players = [...document.querySelectorAll('audio')];
Promise.all(players.map(player => new Promise(resolve => {
    const report = () => resolve({
        index: Number(player.closest('section').dataset.index),
        side: player.closest('.side') ? (player.closest('.side').classList.contains('old') ? 'old' : 'new') : 'new',
        duration: player.duration, error: player.error ? player.error.code : 0 });
    if (player.readyState >= 1 || player.error) report();
    else { player.addEventListener('loadedmetadata', report); player.addEventListener('error', report); player.load(); }
}))).then(done);
"""

PAGE = """
return {
    sections: document.querySelectorAll('section.entry').length,
    scripts: document.scripts.length,
    waveforms: [...document.querySelectorAll('svg.waveform')].map(svg => {
        const path = svg.querySelector('path');
        return path ? path.getAttribute('d').length : 0; }),
    headings: document.querySelectorAll('section.entry h3').length,
    labelled: [...document.querySelectorAll('svg')].every(svg => svg.querySelector('title')),
};
"""


def main():
    isolate()
    zumel, sample = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="zumel-browser-")
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    try:
        def cli(*args):
            return subprocess.run([zumel, *args], check=True, capture_output=True, text=True).stdout

        old = os.path.join(folder, "old.drs")
        new = os.path.join(folder, "new.drs")
        shutil.copy(sample, old)
        shutil.copy(sample, new)
        tones = {3: (22050, 1, 2, 1.25, 440), 17: (44100, 2, 2, 0.5, 880), 40: (8000, 1, 1, 0.7, 300)}
        for index, (rate, channels, width, seconds, frequency) in tones.items():
            sound = os.path.join(folder, f"{index}.wav")
            write_tone(sound, rate, channels, width, seconds, frequency)
            cli("replace", new, str(index), sound, "--quiet")

        def durations(archive):
            return {entry["index"]: entry["duration_ms"] for entry in json.loads(cli("list", archive, "--json"))["entries"]}

        expected = {"old": durations(old), "new": durations(new)}
        pages = {
            "archive, sounds embedded": (os.path.join(folder, "report.html"), ["report", new], 144),
            "archive, sounds linked": (os.path.join(folder, "linked.html"), ["report", new, "--link"], 144),
            "change": (os.path.join(folder, "review.html"), ["report", new, "--against", old], len(tones)),
        }
        browser = Browser(folder)
        try:
            for name, (page, args, sections) in pages.items():
                cli(*args, "-o", page)
                browser.open(page)
                shape = browser.run(PAGE)
                expect(shape["sections"] == sections, f"{name}: {shape['sections']} sections, not {sections}")
                expect(shape["headings"] == sections, f"{name}: {shape['headings']} entry headings")
                expect(shape["scripts"] == 0, f"{name}: the page holds a script")
                expect(shape["labelled"], f"{name}: a picture without a title")
                expect(shape["waveforms"] and all(length > 10 for length in shape["waveforms"]),
                       f"{name}: a waveform without a path")
                players = browser.run(PLAYERS, asynchronous=True)
                expect(len(players) == sections * (2 if name == "change" else 1),
                       f"{name}: {len(players)} players")
                for player in players:
                    wanted = expected[player["side"]][player["index"]] / 1000
                    expect(player["error"] == 0 and abs(player["duration"] - wanted) <= 0.010,
                           f"{name}: entry {player['index']} ({player['side']}) plays {player['duration']} s "
                           f"(error {player['error']}), not {wanted} s")
                # Nothing may go out on a network; the page itself asks for its own file and its
                # sounds only. (The browser's start page loads its chrome:// parts meanwhile.)
                asked = browser.requests()
                network = [url for url, _ in asked if url.split(":")[0] in ("http", "https", "ws", "wss", "ftp")]
                expect(not network, f"{name}: network requests: {network}")
                ours = [url for url, document in asked if document.startswith("file:") or url.startswith("file:")]
                strangers = [url for url in ours if not url.startswith(("file:", "data:"))]
                expect(ours and not strangers, f"{name}: the page asked for {strangers or 'nothing'}")
        finally:
            browser.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(pages)} pages opened; {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
