#!/usr/bin/python3
"""mpr-view's page in headless Chromium on a 512 x 512 x 300 series: how many
pictures a second the page shows while the user drags (not a test: it prints
goal lines). Mouse moves go to the page every 5 ms for a few seconds; each
count is of pictures shown, the newest winning. Connects to 127.0.0.1 only.

  python3 bench/view_page_bench.py --viewer build/release/tools/mpr-view/mpr-view \\
      --writer build/release/tools/mpr-view/tests/mpr_view_write_series
"""

import argparse
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

SECONDS = 4.0

# Moves the mouse from a view's canvas pixel a in circles of radius r (or
# back and forth to b) every 5 ms, for seconds, then answers how many
# pictures the counter rose by.
DRAG = """
const [name, a, b, turn, seconds, counter] = arguments;
const done = arguments[arguments.length - 1];
const c = document.querySelector(`canvas[data-view=${name}]`);
const o = c.parentElement.querySelector('.overlay');
const rect = o.getBoundingClientRect();
const client = (p) => ({ bubbles: true, button: 0, buttons: 1,
  clientX: rect.left + (p[0] + 0.5) * rect.width / c.width, clientY: rect.top + (p[1] + 0.5) * rect.height / c.height });
o.dispatchEvent(new MouseEvent('mousedown', client(a)));
const read = new Function(`return ${counter};`);
const before = read();
const start = performance.now();
const tick = () => { try { step(); } catch (e) { done(String(e)); } };
const step = () => {
  const t = (performance.now() - start) / 1000;
  if (t >= seconds) {
    window.dispatchEvent(new MouseEvent('mouseup', client(a)));
    setTimeout(() => done(read() - before), 0);
    return;
  }
  let p;
  if (turn) {
    const angle = Math.sin(t * 2) * 0.8;
    const r = Math.hypot(a[0] - b[0], a[1] - b[1]);
    p = [b[0] + r * Math.cos(angle), b[1] + r * Math.sin(angle)];
  } else {
    const f = 0.5 - 0.5 * Math.cos(t * 3);
    p = [a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f];
  }
  window.dispatchEvent(new MouseEvent('mousemove', client(p)));
  setTimeout(tick, 5);
};
tick();
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--writer", required=True)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="mpr-view-bench-")
    process = driver = None
    try:
        subprocess.run([args.writer, scratch, "512", "300"], check=True, stdout=subprocess.DEVNULL)
        process = subprocess.Popen([args.viewer, scratch, "--port", "0"], stdout=subprocess.PIPE, text=True)
        url = None
        while url is None:
            line = process.stdout.readline()
            if not line:
                raise SystemExit("mpr-view did not start")
            match = re.search(r"serving on (http://127\.0\.0\.1:\d+/)", line)
            url = match and match.group(1)
        options = webdriver.ChromeOptions()
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,1100",
                     "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"):
            options.add_argument(flag)
        options.binary_location = "/usr/bin/chromium"
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_script_timeout(60)
        driver.get(url)
        while driver.execute_script("return document.body.dataset.ready;") != "1":
            time.sleep(0.1)
        counter = "Number(document.getElementById('section').dataset.updates || 0)"
        results = []

        # A curve with a 10 mm max slab, its middle point dragged.
        driver.execute_script("""
            document.querySelector('input[name=tool][value=curve]').click();
            document.getElementById('mode').value = 'smooth';
            document.getElementById('slab').value = '10';
            view.path = [[80, 330], [150, 180], [256, 120], [362, 180], [432, 330]];
            pathChanged();""")
        time.sleep(1.0)
        shown = driver.execute_async_script(DRAG, "axial", [256, 120], [256, 200], False, SECONDS, counter)
        results.append(("dragging a curve with a 10 mm max slab", shown / SECONDS, 30))

        # A line with no slab, its end dragged.
        driver.execute_script("""
            document.querySelector('input[name=tool][value=line]').click();
            document.getElementById('slab').value = '0';
            view.path = [[40, 256], [470, 256]];
            pathChanged();""")
        time.sleep(1.0)
        shown = driver.execute_async_script(DRAG, "axial", [470, 256], [400, 420], False, SECONDS, counter)
        results.append(("dragging a line with no slab", shown / SECONDS, 50))

        # The three views: the axial crosshair's line end swung to and fro.
        driver.execute_script("document.querySelector('input[name=layout][value=views]').click();")
        while not driver.execute_script("return NAMES.every((n) => linked.shown[n]);"):
            time.sleep(0.1)
        centre, radius = driver.execute_script("""
            const line = crossLines('axial').find((l) => l.other === 'coronal');
            const g = linked.shown.axial.geometry;
            return [line.centre, 0.45 * Math.min(g.width, g.height)];""")
        end = [centre[0] + radius, centre[1]]
        shown = driver.execute_async_script(DRAG, "axial", end, centre, True, SECONDS, "linked.updates")
        results.append(("turning the crosshair in the three-view layout (all three views)", shown / 3 / SECONDS, 30))

        print("mpr-view page on a 512 x 512 x 300 series, %.0f s of mouse moves every 5 ms each" % SECONDS)
        for what, rate, goal in results:
            print("  %-68s %6.1f updates/s (goal >= %d) %s" % (what, rate, goal, "met" if rate >= goal else "NOT met"))
        return 0 if all(rate >= goal for _, rate, goal in results) else 3
    finally:
        if driver is not None:
            driver.quit()
        if process is not None:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=30)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
