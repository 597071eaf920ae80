#!/usr/bin/python3
"""mpr-view in headless Chromium, driven as a user drives it.

Writes a generated DICOM series, starts `mpr-view --port 0` on it, and with
selenium draws a line and a three-point curve by mouse events, thickens the
section into a slab, steps the cross-sections, hovers the section, sends a
bad request and reads its message. Leaves a screenshot of the finished page
in the artefact folder. Connects to 127.0.0.1 only.
"""

import argparse
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

TIMEOUT = 30


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def start_viewer(viewer, folder):
    process = subprocess.Popen([viewer, folder, "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    deadline = time.monotonic() + TIMEOUT
    lines = []
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        lines.append(line)
        match = re.search(r"serving on (http://127\.0\.0\.1:(\d+)/)", line)
        if match:
            return process, match.group(1)
    process.kill()
    raise Failure("mpr-view did not say where it serves: %r %r" % (lines, process.stderr.read()))


def make_driver():
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=1400,1100", "--no-first-run", "--no-default-browser-check",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-default-apps", "--disable-extensions", "--no-proxy-server",
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"):
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait_for(driver, predicate, what):
    try:
        return WebDriverWait(driver, TIMEOUT).until(lambda d: predicate(d))
    except Exception as error:  # selenium raises its TimeoutException
        message = driver.find_element(By.ID, "message").text
        raise Failure("timed out waiting for %s (page says %r)" % (what, message)) from error


def updates(driver):
    return int(driver.find_element(By.ID, "section").get_attribute("data-updates") or 0)


def section_pixels(driver):
    return driver.execute_script("return document.getElementById('section').toDataURL();")


def offset_of(driver, point):
    """Selenium offsets from the element's centre, in CSS pixels, of a slice point."""
    rect = driver.execute_script("""
        const r = document.getElementById('overlay').getBoundingClientRect();
        return [r.width, r.height, view.series.width, view.series.height];""")
    width, height, columns, rows = rect
    return ((point[0] + 0.5) * width / columns - width / 2, (point[1] + 0.5) * height / rows - height / 2)


def expected_size(series, path):
    """The section's size for a straight line, as the API documents it."""
    sx, sy = series["spacing"]
    (x0, y0), (x1, y1) = path[0], path[-1]
    step = min(sx, sy)
    length = math.hypot((x1 - x0) * sx, (y1 - y0) * sy)
    positions = series["slice_positions"]
    extent = abs(positions[-1] - positions[0])
    return math.floor(length / step + 1e-9) + 1, math.floor(extent / step + 1e-9) + 1


def check_refusals(viewer, scratch):
    """A folder that is not there, or holds no series, ends the program at once with one line."""
    empty = os.path.join(scratch, "empty")
    os.makedirs(empty)
    for args in ([os.path.join(scratch, "missing")], [empty], ["--port", "70000"]):
        run = subprocess.run([viewer] + args, capture_output=True, text=True, timeout=TIMEOUT)
        check(run.returncode == 2, "mpr-view %r: exit status %r, expected 2" % (args, run.returncode))
        check(run.stdout == "" and run.stderr.count("\n") == 1 and run.stderr.startswith("mpr-view: "),
              "mpr-view %r said %r %r" % (args, run.stdout, run.stderr))


def check_nifti_file(viewer, scratch):
    """A NIfTI file given in place of a folder is shown as one series, unevenly spaced slices included."""
    import nibabel
    import numpy

    volume = numpy.arange(40 * 30 * 6, dtype=numpy.int16).reshape(40, 30, 6)
    path = os.path.join(scratch, "volume.nii.gz")
    nibabel.save(nibabel.Nifti1Image(volume, numpy.diag([0.5, 0.75, 2.0, 1.0])), path)
    process, url = start_viewer(viewer, path)
    try:
        with urllib.request.urlopen(url + "api/series", timeout=TIMEOUT) as answer:
            series = json.load(answer)
        check(series["width"] == 40 and series["height"] == 30 and series["count"] == 6,
              "the NIfTI file's geometry: %r" % series)
    finally:
        process.terminate()
        process.wait(timeout=TIMEOUT)


def run(viewer, writer, artefacts):
    scratch = tempfile.mkdtemp(prefix="mpr-view-test-")
    folder = os.path.join(scratch, "generated-head")
    os.makedirs(folder)
    process = None
    driver = None
    try:
        check_refusals(viewer, scratch)
        check_nifti_file(viewer, scratch)
        subprocess.run([writer, folder, "192", "64"], check=True, stdout=subprocess.DEVNULL)
        listed = subprocess.run([viewer, scratch, "--recursive", "--list"], capture_output=True, text=True,
                                timeout=TIMEOUT)
        # A line for the study, one for its series.
        check(listed.returncode == 0 and listed.stdout.count("\n") == 2 and listed.stdout.startswith("study ")
              and "192" in listed.stdout,
              "--list: %r %r" % (listed.stdout, listed.stderr))
        other = subprocess.run([viewer, folder, "--series", "2"], capture_output=True, text=True, timeout=TIMEOUT)
        check(other.returncode == 2 and other.stderr.startswith("mpr-view: "),
              "--series 2 of one series: %r %r" % (other.returncode, other.stderr))
        process, url = start_viewer(viewer, folder)
        driver = make_driver()
        driver.get(url)
        wait_for(driver, lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "1",
                 "the page to load the series")
        series = driver.execute_script("return view.series;")
        check(series["width"] == 192 and series["count"] == 64, "series geometry: %r" % series)
        overlay = driver.find_element(By.ID, "overlay")

        # The wheel goes through the slices.
        caption = driver.find_element(By.ID, "slice-caption")
        wait_for(driver, lambda d: "slice 33 of 64" in caption.text, "the middle slice")
        ActionChains(driver).scroll_from_origin(ScrollOrigin.from_element(overlay), 0, 120).perform()
        wait_for(driver, lambda d: "slice 34 of 64" in caption.text, "the wheel to move one slice")

        # Right-drag sets the window.
        before = driver.execute_script("return {...view.window};")
        driver.execute_script("""
            const o = document.getElementById('overlay');
            const r = o.getBoundingClientRect();
            const at = (x, y, type, buttons) => new MouseEvent(type, {bubbles: true, button: 2, buttons,
                clientX: r.left + x, clientY: r.top + y});
            o.dispatchEvent(at(100, 100, 'mousedown', 2));
            window.dispatchEvent(at(160, 80, 'mousemove', 2));
            window.dispatchEvent(at(160, 80, 'mouseup', 0));""")
        after = driver.execute_script("return view.window;")
        check(after["width"] > before["width"] and after["center"] > before["center"],
              "right-drag did not change the window: %r -> %r" % (before, after))

        # A line dragged across the head: the section appears at its size.
        start, end = (30.0, 96.0), (160.0, 120.0)
        sx, sy = offset_of(driver, start)
        ex, ey = offset_of(driver, end)
        actions = ActionChains(driver)
        actions.move_to_element_with_offset(overlay, sx, sy).click_and_hold()
        for i in range(1, 6):
            actions.move_to_element_with_offset(overlay, sx + (ex - sx) * i / 5, sy + (ey - sy) * i / 5)
        actions.release().perform()
        wait_for(driver, lambda d: updates(d) >= 1, "the section of the line")
        path = driver.execute_script("return view.path;")
        check(len(path) == 2, "a line has two points: %r" % path)
        check(all(abs(a - b) < 1.0 for a, b in zip(path[1], end)), "the line ends where dragged: %r" % path)
        wait_for(driver, lambda d: driver.execute_script(
            "return view.geometry && view.geometry.columns.length;") == expected_size(series, path)[0],
            "the newest section")
        size = driver.execute_script("const c = document.getElementById('section'); return [c.width, c.height];")
        check(tuple(size) == expected_size(series, path),
              "section of %r is %r, expected %r" % (path, size, expected_size(series, path)))

        # Hovering the section marks its point on the slice.
        section = driver.find_element(By.ID, "section-overlay")
        ActionChains(driver).move_to_element(section).perform()
        hover = driver.execute_script("return view.hover;")
        check(hover is not None, "hovering the section marks no point on the slice")
        check("slice point" in driver.find_element(By.ID, "section-caption").text, "hover caption")

        # A curve of three clicked points.
        driver.find_element(By.CSS_SELECTOR, "input[name=tool][value=curve]").click()
        Select(driver.find_element(By.ID, "mode")).select_by_value("smooth")
        for point in [(30.0, 120.0), (96.0, 60.0), (162.0, 120.0)]:
            px, py = offset_of(driver, point)
            ActionChains(driver).move_to_element_with_offset(overlay, px, py).click().perform()
        wait_for(driver, lambda d: driver.execute_script(
            "return view.path.length === 3 && view.geometry && view.geometry.columns.length;") and
            driver.execute_script("return document.getElementById('section').width;") >
            expected_size(series, [(30.0, 120.0), (162.0, 120.0)])[0], "the section of the curve")

        # A 5 mm slab changes the picture.
        count = updates(driver)
        plain = section_pixels(driver)
        slab = driver.find_element(By.ID, "slab")
        slab.clear()
        slab.send_keys("5")
        driver.execute_script("document.getElementById('slab').dispatchEvent(new Event('change'));")
        wait_for(driver, lambda d: updates(d) > count and section_pixels(d) != plain, "the slab's section")
        check(driver.execute_script("return view.geometry.slab;") == 5, "the slab is 5 mm")

        # The cross-sections step.
        strip = driver.find_element(By.ID, "strip")
        wait_for(driver, lambda d: int(strip.get_attribute("data-count") or 0) >= 3, "the cross-sections")
        first = int(strip.get_attribute("data-cut"))
        driver.find_element(By.ID, "cut-next").click()
        driver.find_element(By.ID, "cut-next").click()
        check(int(strip.get_attribute("data-cut")) == first + 2, "two steps forward")
        driver.find_element(By.ID, "cut-prev").click()
        check(int(strip.get_attribute("data-cut")) == first + 1, "one step back")

        # A bad request: the server's message shows as one line.
        slab.clear()
        slab.send_keys("-1")
        driver.execute_script("document.getElementById('slab').dispatchEvent(new Event('change'));")
        message = driver.find_element(By.ID, "message")
        wait_for(driver, lambda d: message.get_attribute("class") == "error" and message.text.startswith("slab:"),
                 "the server's message")
        check("\n" not in message.text, "the message is one line: %r" % message.text)

        # Back to a good slab for the picture of the finished page.
        count = updates(driver)
        slab.clear()
        slab.send_keys("5")
        driver.execute_script("document.getElementById('slab').dispatchEvent(new Event('change'));")
        wait_for(driver, lambda d: updates(d) > count and message.get_attribute("class") != "error",
                 "the slab again")
        wait_for(driver, lambda d: int(strip.get_attribute("data-count") or 0) >= 3, "the cross-sections again")
        driver.execute_script("window.scrollTo(0, 0);")
        ActionChains(driver).move_to_element_with_offset(section, 40, 0).perform()
        os.makedirs(artefacts, exist_ok=True)
        shot = os.path.join(artefacts, "mpr-view.png")
        check(driver.save_screenshot(shot), "no screenshot")
        print("screenshot: %s" % shot)
        check(process.poll() is None, "mpr-view ended while in use")
    finally:
        if driver is not None:
            driver.quit()
        if process is not None and process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                status = process.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                process.kill()
                status = None
            if status != 0:
                print("mpr-view did not stop cleanly on SIGTERM: %r" % status, file=sys.stderr)
                raise Failure("mpr-view exit status %r" % status)
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--writer", required=True)
    parser.add_argument("--artefacts", required=True)
    args = parser.parse_args()
    try:
        run(args.viewer, args.writer, args.artefacts)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
