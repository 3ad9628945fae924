#!/usr/bin/python3
"""Size and start-up speed of the browser version.

Usage: bench/web_bench.py [WWW_FOLDER] [RUNS]   (default build/web/www, 5 runs)

Size: servoprog.wasm and servoprog.js, gzipped (level 9), against 250 KB in total.
Speed: from navigation start to the simulated servo identified (?simulate=850, its name in the
servo information), in headless chromium over 127.0.0.1 with the HTTP cache off, against 1.2
times the protocol's own pacing: one 300 ms poll interval plus every pause the transfers took up
to then (the adapter's arrival needs no waiting of its own). Exits 1 when a target is missed.
"""
import functools
import gzip
import http.server
import os
import statistics
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

WWW = sys.argv[1] if len(sys.argv) > 1 else "build/web/www"
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
SIZE_LIMIT = 250 * 1024
POLL_MS = 300


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def gzipped(name):
    with open(os.path.join(WWW, name), "rb") as f:
        return len(gzip.compress(f.read(), 9))


def main():
    ok = True
    sizes = {name: gzipped(name) for name in ("servoprog.wasm", "servoprog.js")}
    total = sum(sizes.values())
    for name, size in sizes.items():
        print("%-16s %7.1f KB gzipped" % (name, size / 1024))
    print("%-16s %7.1f KB gzipped (limit %d KB): %s" % ("total", total / 1024, SIZE_LIMIT // 1024,
                                                     "ok" if total <= SIZE_LIMIT else "OVER"))
    ok &= total <= SIZE_LIMIT

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=WWW))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking "
                 "--disable-component-update --disable-sync --window-size=1280,800").split():
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="servoprog-bench-"))
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        url = "http://127.0.0.1:%d/index.html?simulate=850" % server.server_port
        driver.get("about:blank")
        ratios = []
        for run in range(RUNS):
            driver.get(url)
            times = WebDriverWait(driver, 20, poll_frequency=0.02).until(
                lambda d: d.execute_script("const t = window.servoprogTimes; return t && t.identified ? t : null"))
            pacing = POLL_MS + times["sleptMs"]
            ratio = times["identified"] / pacing
            ratios.append(ratio)
            print("run %d: ready %.0f ms, identified %.0f ms, pacing %.0f ms (%.0f ms slept), ratio %.2f"
                  % (run + 1, times["ready"], times["identified"], pacing, times["sleptMs"], ratio))
    finally:
        driver.quit()
        server.shutdown()
    median = statistics.median(ratios)
    print("median ratio %.2f (limit 1.20): %s" % (median, "ok" if median <= 1.2 else "OVER"))
    ok &= median <= 1.2
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
