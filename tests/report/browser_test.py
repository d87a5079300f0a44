#!/usr/bin/env python3
"""Opens report pages in Debian's Chromium, headless, with the network off, and reads them through
the DOM: one section for each entry (or each changed entry), every player loads and lasts as long
as its entry within 10 ms, also beside pages whose names hold #, ?, %20, a backslash, a space or
letters beyond ASCII; every waveform has a path; the page needs no script; a page's verdict comes
first and every row of a review's table leads to its entry's section, and stays on screen at 390
pixels; old and new waveforms start at one height and their spectrograms share one time scale; the
browser made no network request. The page of a stack of mods shows its conflict's two sides, each
player as long as its side's sound. Every page passes axe-core in Chromium, light and dark, and the
Nu Html Checker.

    browser_test.py ZUMEL_CLI ARCHIVE CHECKERS

ARCHIVE is the sample archive of the build; the test changes a few of its entries for the page of
a change. CHECKERS is the node_modules folder that holds axe-core and vnu-jar. As root, the test
runs in a network namespace of its own, with only loopback up.
"""
import json
import math
import os
import pathlib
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


def write_tone(path, rate, channels, sample_width, seconds, frequency, level):
    """A sine at `level` of full scale, flattened at full scale above 1: it clips."""
    frames = int(rate * seconds)
    scale = 127 if sample_width == 1 else 32767
    data = bytearray()
    for i in range(frames):
        value = int(scale * max(-1.0, min(1.0, level * math.sin(2 * math.pi * frequency * i / rate))))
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
        self.call("POST", f"/session/{self.session}/url", {"url": pathlib.Path(path).as_uri()})

    def dark(self, on):
        """Asks the page for the reader's dark colours, or light ones."""
        features = [{"name": "prefers-color-scheme", "value": "dark" if on else "light"}]
        self.call("POST", f"/session/{self.session}/goog/cdp/execute",
                  {"cmd": "Emulation.setEmulatedMedia", "params": {"features": features}})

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
        const path = svg.querySelector('path.envelope');
        return path ? path.getAttribute('d').length : 0; }),
    headings: document.querySelectorAll('section.entry h3').length,
    labelled: [...document.querySelectorAll('svg')].every(svg => svg.querySelector('title')),
};
"""

# The review's first words, and where each row of its table leads once followed.
REVIEW = """
const lead = document.querySelector('header > .lead');
const verdict = document.querySelector('header > .lead > p.verdict');
const first = lead === document.querySelector('header > :first-child') && lead.querySelector(':scope > :not(.kind):not(h1)');
const rows = [...document.querySelectorAll('table.changes tbody tr')].map(row => ({
    flagged: row.classList.contains('flagged'),
    heading: row.querySelector('th').textContent,
    spoken: [...row.querySelector('th').childNodes].filter(node => !(node.getAttribute && node.getAttribute('aria-hidden')))
                                                  .map(node => node.textContent).join(''),
    colour: getComputedStyle(row.querySelector('td')).color,
}));
const landed = [...document.querySelectorAll('table.changes a')].map(link => {
    link.click();
    const target = document.querySelector(':target');
    return {hash: link.hash, target: target ? target.id : null, section: !!(target && target.matches('section.entry'))};
});
return {verdict: verdict ? verdict.textContent : null, first: first === verdict, rows: rows, landed: landed};
"""

# Old beside new: each pair's waveforms start at one height, whatever flags stand above them, and
# its spectrograms are pictures of one width whose plots take each sound's share of it.
PAIRS = """
return [...document.querySelectorAll('.pair')].map(pair => {
    const sides = ['old', 'new'].map(side => pair.querySelector('.side.' + side));
    const waves = sides.map(side => side.querySelector('svg.waveform'));
    const spectra = sides.map(side => side.querySelector('svg.spectrogram'));
    const seconds = sides.map(side => Number(side.closest('section').dataset.durationMs));
    return {
        index: Number(pair.closest('section').dataset.index),
        waveTops: waves.every(w => w) ? waves.map(w => Math.round(w.getBoundingClientRect().top)) : null,
        spectrumWidths: spectra.every(s => s) ? spectra.map(s => Math.round(s.getBoundingClientRect().width)) : null,
        plots: spectra.every(s => s) ? spectra.map(s => Number(s.querySelector('image').getAttribute('width'))) : null,
        ticks: spectra.every(s => s) ? spectra.map(s => [...s.querySelectorAll('text')].map(t => t.textContent)) : null,
    };
});
"""

# On a narrow screen: what of the review's table lies outside the screen, and whether the page
# itself scrolls sideways.
NARROW = """
const width = document.documentElement.clientWidth;
const cells = [...document.querySelectorAll('table.changes td, table.changes th[scope=row]')];
const top = selector => document.querySelector(selector).getBoundingClientRect().top;
return {
    width: width,
    flagsFollowVerdict: top('header .verdict') < top('header > .flags-part') && top('header > .flags-part') < top('header > .changes-part'),
    outside: cells.filter(cell => { const box = cell.getBoundingClientRect();
                                    return box.left < 0 || box.right > width + 0.5; }).map(cell => cell.textContent),
    cells: cells.length,
    sideways: document.documentElement.scrollWidth > width + 0.5,
};
"""

# The archive page's first words.
ARCHIVE = """
const verdict = document.querySelector('header > p.verdict');
return {verdict: verdict ? verdict.textContent : null,
        first: verdict === document.querySelector('header > h1').nextElementSibling};
"""

# axe-core's violations of the page as it shows now.
AXE = """
const done = arguments[arguments.length - 1];
axe.run(document, {resultTypes: ['violations']}).then(
    result => done(result.violations.map(v => `${v.id} (${v.impact}, ${v.nodes.length}): ${v.help}`)),
    error => done([`axe failed: ${error}`]));
"""


class Checks:
    """Collects what went wrong, to report all of it at the end."""

    def __init__(self):
        self.failures = []

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)


def check_axe(browser, checks, name, axe_source):
    """axe-core finds nothing wrong with the page open, light or dark."""
    for dark in (False, True):
        browser.dark(dark)
        browser.run(axe_source + "\nreturn true;")
        violations = browser.run(AXE, asynchronous=True)
        checks.expect(not violations, f"{name}, {'dark' if dark else 'light'}: axe-core: {violations}")
    browser.dark(False)


def check_page(browser, checks, name, page, sections, expected, axe_source):
    browser.open(page)
    shape = browser.run(PAGE)
    checks.expect(shape["sections"] == sections, f"{name}: {shape['sections']} sections, not {sections}")
    checks.expect(shape["headings"] == sections, f"{name}: {shape['headings']} entry headings")
    checks.expect(shape["scripts"] == 0, f"{name}: the page holds a script")
    checks.expect(shape["labelled"], f"{name}: a picture without a title")
    checks.expect(shape["waveforms"] and all(length > 10 for length in shape["waveforms"]),
                  f"{name}: a waveform without a path")
    players = browser.run(PLAYERS, asynchronous=True)
    checks.expect(len(players) == sum(len(side) for side in expected.values()), f"{name}: {len(players)} players")
    for player in players:
        wanted = expected[player["side"]][player["index"]] / 1000
        checks.expect(player["error"] == 0 and abs(player["duration"] - wanted) <= 0.010,
                      f"{name}: entry {player['index']} ({player['side']}) plays {player['duration']} s "
                      f"(error {player['error']}), not {wanted} s")
    check_axe(browser, checks, name, axe_source)
    # Nothing may go out on a network; the page itself asks for its own file and its sounds only.
    # (The browser's start page loads its chrome:// parts meanwhile.)
    asked = browser.requests()
    network = [url for url, _ in asked if url.split(":")[0] in ("http", "https", "ws", "wss", "ftp")]
    checks.expect(not network, f"{name}: network requests: {network}")
    ours = [url for url, document in asked if document.startswith("file:") or url.startswith("file:")]
    strangers = [url for url in ours if not url.startswith(("file:", "data:"))]
    checks.expect(ours and not strangers, f"{name}: the page asked for {strangers or 'nothing'}")


def check_archive(browser, checks, name, page):
    browser.open(page)
    archive = browser.run(ARCHIVE)
    words = archive["verdict"] or ""
    checks.expect(archive["first"] and words.startswith("144 entries, ") and words.endswith(" of them flagged."),
                  f"{name}: the page does not begin with its verdict: {archive['verdict']}")


def check_pairs(browser, checks, name, changes):
    for pair in browser.run(PAIRS):
        where = f"{name}: entry {pair['index']}"
        if pair["waveTops"]:
            checks.expect(pair["waveTops"][0] == pair["waveTops"][1], f"{where}: waveforms at {pair['waveTops']}")
        if not pair["plots"]:
            continue
        checks.expect(pair["spectrumWidths"][0] == pair["spectrumWidths"][1],
                      f"{where}: spectrograms {pair['spectrumWidths']} wide")
        old, new = (changes[side][pair["index"]] for side in ("old", "new"))
        checks.expect(abs(pair["plots"][0] / pair["plots"][1] - old / new) < 0.02,
                      f"{where}: spectrogram plots {pair['plots']} for {old} and {new} ms")
        checks.expect(all("1 kHz" in ticks for ticks in pair["ticks"]), f"{where}: frequency marks {pair['ticks']}")


def check_narrow(browser, checks, name, page):
    """At 390 pixels, as a phone shows it: every cell of the table of changes on screen."""
    metrics = {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True}
    browser.call("POST", f"/session/{browser.session}/goog/cdp/execute",
                 {"cmd": "Emulation.setDeviceMetricsOverride", "params": metrics})
    try:
        browser.open(page)
        narrow = browser.run(NARROW)
    finally:
        browser.call("POST", f"/session/{browser.session}/goog/cdp/execute",
                     {"cmd": "Emulation.clearDeviceMetricsOverride", "params": {}})
    checks.expect(narrow["width"] == 390 and narrow["cells"] > 0 and not narrow["outside"],
                  f"{name}, 390 px: off screen: {narrow['outside']} of {narrow['cells']} cells")
    checks.expect(not narrow["sideways"], f"{name}, 390 px: the page scrolls sideways")
    checks.expect(narrow["flagsFollowVerdict"], f"{name}, 390 px: the flags do not follow the verdict")


def check_review(browser, checks, name, page, changed, changes):
    browser.open(page)
    check_pairs(browser, checks, name, changes)
    review = browser.run(REVIEW)
    checks.expect(review["first"] and review["verdict"] and review["verdict"].startswith(f"{changed} entries changed"),
                  f"{name}: the page does not begin with its verdict: {review['verdict']}")
    checks.expect(len(review["landed"]) == changed and all(row["section"] and row["hash"] == "#" + row["target"]
                                                           for row in review["landed"]),
                  f"{name}: a row of the table leads elsewhere: {review['landed']}")
    rows = review["rows"]
    flags = [row["flagged"] for row in rows]
    checks.expect(any(flags) and not any(flags) == all(flags) and flags == sorted(flags, reverse=True),
                  f"{name}: the flagged rows do not come first: {flags}")
    checks.expect(all(row["heading"].startswith("\u2691") == row["flagged"] and
                      row["spoken"].startswith("Flagged: ") == row["flagged"] for row in rows),
                  f"{name}: a flagged row wants its sign or its words: {rows}")
    checks.expect(len({row["colour"] for row in rows if row["flagged"]} & {row["colour"] for row in rows if not row["flagged"]}) == 0,
                  f"{name}: a flagged row is the colour of the others: {rows}")


def check_stack(browser, checks, page, durations, axe_source):
    """The page of a stack of mods: one section for its conflict, a player for each side that
    lasts as long as that side's sound, a waveform for each, no script, and axe-core content."""
    name = "stack of mods"
    browser.open(page)
    shape = browser.run(PAGE)
    checks.expect(shape["sections"] == 1 and shape["headings"] == 1, f"{name}: {shape['sections']} conflict sections")
    checks.expect(shape["scripts"] == 0 and shape["labelled"], f"{name}: a script, or a picture without a title")
    checks.expect(len(shape["waveforms"]) == 2 and all(length > 10 for length in shape["waveforms"]),
                  f"{name}: waveforms {shape['waveforms']}")
    players = browser.run(PLAYERS, asynchronous=True)
    heard = sorted(round(player["duration"], 2) for player in players if player["error"] == 0)
    checks.expect(heard == sorted(durations), f"{name}: players last {heard}, not {sorted(durations)}")
    check_axe(browser, checks, name, axe_source)


def stack_page(cli, folder, sample):
    """A game with two patches that put different sounds into entry 003, and its page."""
    game = os.path.join(folder, "game.drs")
    shutil.copy(sample, game)
    for name, seconds, frequency in (("voices", 0.75, 440), ("drums", 1.5, 220)):
        modded, sound = os.path.join(folder, f"{name}.drs"), os.path.join(folder, f"{name}.wav")
        write_tone(sound, 22050, 1, 2, seconds, frequency, 0.5)
        shutil.copy(sample, modded)
        cli("replace", modded, "3", sound, "--as-is", "--quiet")
        subprocess.run([cli.zumel, "diff", game, modded, "--extract", os.path.join(folder, name)], capture_output=True)
    cli("mods", "add", game, os.path.join(folder, "voices"), "--quiet")
    cli("mods", "add", game, os.path.join(folder, "drums"), "--over", "--quiet")
    page = os.path.join(folder, "stack.html")
    cli("mods", "report", game, "-o", page)
    return page, [0.75, 1.5]


def html_errors(checkers, pages):
    """What the Nu Html Checker says is wrong with the pages: nothing, when they are valid."""
    result = subprocess.run(["java", "-jar", os.path.join(checkers, "vnu-jar", "build", "dist", "vnu.jar"),
                             "--errors-only", "--format", "json", *pages], capture_output=True, text=True)
    messages = json.loads(result.stderr or result.stdout or '{"messages": []}')["messages"]
    return [f"{os.path.basename(m.get('url', ''))}:{m.get('lastLine', '?')}: {m.get('message')}" for m in messages]


def main():
    isolate()
    zumel, sample, checkers = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(os.path.join(checkers, "axe-core", "axe.min.js"), encoding="utf-8") as source:
        axe_source = source.read()
    folder = tempfile.mkdtemp(prefix="zumel-browser-")
    checks = Checks()
    try:
        def cli(*args):
            return subprocess.run([zumel, *args], check=True, capture_output=True, text=True).stdout
        cli.zumel = zumel

        old = os.path.join(folder, "old.drs")
        new = os.path.join(folder, "new.drs")
        shutil.copy(sample, old)
        shutil.copy(sample, new)
        tones = {3: (22050, 1, 2, 1.25, 440, 0.5), 17: (44100, 2, 2, 0.5, 880, 0.5), 40: (8000, 1, 1, 0.7, 300, 0.5),
                 41: (22050, 1, 2, 0.5, 300, 0.0), 42: (22050, 1, 2, 0.5, 300, 1.4),
                 50: (22050, 1, 2, 0.15, 440, 0.15)}  # a change that carries no flag
        for index, (rate, channels, width, seconds, frequency, level) in tones.items():
            sound = os.path.join(folder, f"{index}.wav")
            write_tone(sound, rate, channels, width, seconds, frequency, level)
            cli("replace", new, str(index), sound, "--quiet")

        def durations(archive, only=None):
            entries = json.loads(cli("list", archive, "--json"))["entries"]
            return {entry["index"]: entry["duration_ms"] for entry in entries if only is None or entry["index"] in only}

        every = {"new": durations(new)}
        changes = {"old": durations(old, tones), "new": durations(new, tones)}
        pages = {
            "archive, sounds embedded": (["report", new], 144, every),
            "archive, sounds linked": (["report", new, "--link"], 144, every),
            "change": (["report", new, "--against", old], len(tones), changes),
        }
        # Linked sounds beside pages whose names a URL must encode.
        for odd in ("take#2", "what?", "a%20b", "back\\slash", "with space", "Grüße"):
            pages[f"change, linked, named {odd}"] = (["report", new, "--against", old, "--link"], len(tones), changes)
        browser = Browser(folder)
        written = []
        try:
            for name, (args, sections, expected) in pages.items():
                page = os.path.join(folder, (name.split("named ")[1] if "named " in name else name.split(",")[0]) +
                                    f"-{len(written)}.html")
                cli(*args, "-o", page)
                written.append(page)
                check_page(browser, checks, name, page, sections, expected, axe_source)
                if name.startswith("change"):
                    check_review(browser, checks, name, page, len(tones), changes)
                else:
                    check_archive(browser, checks, name, page)
            check_narrow(browser, checks, "change", written[2])
            stack, durations = stack_page(cli, folder, sample)
            written.append(stack)
            check_stack(browser, checks, stack, durations, axe_source)
        finally:
            browser.close()
        for error in html_errors(checkers, written):
            checks.expect(False, f"Nu Html Checker: {error}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for failure in checks.failures:
        print("FAILED:", failure)
    print(f"{len(pages) + 1} pages opened; {len(checks.failures)} failures")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
