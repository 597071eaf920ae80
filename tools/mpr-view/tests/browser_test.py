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
        check_spheres(viewer, writer, scratch, artefacts)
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

        # A curve of three clicked points, after clearing the line (a tool
        # change keeps the path).
        driver.find_element(By.ID, "clear").click()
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


# Page-side helpers for the spheres: a picture canvas's grey values, the
# half-level crossings around a column on one row, and a drag between two
# canvas pixels of a view (mouse events at the pixels' centres).
PAGE_HELPERS = """
window.testGrey = (name) => {
  const c = document.querySelector(`canvas[data-view=${name}]`);
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const grey = new Float64Array(c.width * c.height);
  for (let i = 0; i < grey.length; i++) grey[i] = d[4 * i];
  return { grey, width: c.width, height: c.height };
};
window.testEdges = (name, row, from) => {
  const { grey, width } = testGrey(name);
  const r = Math.round(row);
  const at = (x) => grey[r * width + x];
  const half = (at(Math.round(from)) + at(0)) / 2;
  const cross = (step) => {
    for (let x = Math.round(from); x + step >= 0 && x + step < width; x += step) {
      if (at(x + step) < half) return x + step * (at(x) - half) / (at(x) - at(x + step));
    }
    return null;
  };
  return [cross(-1), cross(1)];
};
window.testDrag = (name, a, b) => {
  const c = document.querySelector(`canvas[data-view=${name}]`);
  const o = c.parentElement.querySelector('.overlay');
  const rect = o.getBoundingClientRect();
  const client = (p) => [rect.left + (p[0] + 0.5) * rect.width / c.width, rect.top + (p[1] + 0.5) * rect.height / c.height];
  const event = (type, p, target) => {
    const [x, y] = client(p);
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, buttons: 1, clientX: x, clientY: y }));
  };
  event('mousedown', a, o);
  for (let i = 1; i <= 8; i++) event('mousemove', [a[0] + (b[0] - a[0]) * i / 8, a[1] + (b[1] - a[1]) * i / 8], window);
  event('mouseup', b, window);
};
window.testBrightRows = (name, level) => {
  const { grey, width, height } = testGrey(name);
  const rows = [];
  for (let r = 0; r < height; r++) {
    for (let x = 0; x < width; x++) if (grey[r * width + x] > level) { rows.push(r); break; }
  }
  return { rows, height };
};
"""


def last_distance(driver):
    items = driver.find_elements(By.CSS_SELECTOR, "[data-measurements] > *")
    check(items, "no measurement listed")
    match = re.search(r"([0-9.]+) mm", items[-1].text)
    check(match, "the measurement names no mm: %r" % items[-1].text)
    return float(match.group(1))


def measure_across(driver, name, row, centre, what):
    """Drags a distance across the sphere's edges on a row of a view; checks it reads 20.0 mm."""
    left, right = driver.execute_script("return testEdges(arguments[0], arguments[1], arguments[2]);",
                                        name, row, centre)
    check(left is not None and right is not None, "%s: no sphere edges on row %r" % (what, row))
    count = len(driver.find_elements(By.CSS_SELECTOR, "[data-measurements] > *"))
    driver.execute_script("testDrag(arguments[0], arguments[1], arguments[2]);", name, [left, row], [right, row])
    wait_for(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "[data-measurements] > *")) == count + 1,
             "the distance on the %s" % what)
    distance = last_distance(driver)
    check(abs(distance - 20.0) <= 0.5, "the 20.0 mm sphere measures %.1f mm on the %s" % (distance, what))


def check_marker_on_top(driver, name):
    """The marker (the brightest thing) lies in the top third of the view, the sphere below it."""
    bright = driver.execute_script("return testBrightRows(arguments[0], 200);", name)
    rows, height = bright["rows"], bright["height"]
    check(rows and max(rows) < height / 3, "the superior marker is not in the top rows of the %s: %r of %d"
          % (name, rows[:3] + rows[-3:], height))
    sphere = driver.execute_script("return testBrightRows(arguments[0], 100);", name)["rows"]
    check(max(sphere) > height / 3, "the sphere is missing below the marker on the %s" % name)


def letters(driver, name):
    return driver.execute_script("""
        const stage = document.querySelector(`canvas[data-view=${arguments[0]}]`).closest('.stage');
        return [...stage.querySelectorAll('.orientation')].map((e) => e.dataset.edge + ':' + e.textContent);""",
                                 name)


def overlays_aligned(driver):
    """Every shown view's overlay covers its picture exactly."""
    return driver.execute_script("""
        return [...document.querySelectorAll('canvas[data-view]')].filter((c) => c.offsetParent && c.width > 1).every((c) => {
          const a = c.getBoundingClientRect();
          const b = c.parentElement.querySelector('.overlay').getBoundingClientRect();
          return a.width > 50 && Math.abs(a.left - b.left) < 1 && Math.abs(a.top - b.top) < 1 &&
                 Math.abs(a.width - b.width) < 1 && Math.abs(a.height - b.height) < 1;
        });""")


def set_layout(driver, name):
    driver.find_element(By.CSS_SELECTOR, "input[name=layout][value=%s]" % name).click()


def check_spheres(viewer, writer, scratch, artefacts):
    folder = os.path.join(scratch, "spheres")
    os.makedirs(folder)
    subprocess.run([writer, folder, "spheres"], check=True, stdout=subprocess.DEVNULL)
    process, url = start_viewer(viewer, folder)
    driver = make_driver()
    try:
        driver.get(url)
        wait_for(driver, lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "1",
                 "the page to load the spheres")
        driver.execute_script(PAGE_HELPERS)
        Select(driver.find_element(By.ID, "measure")).select_by_value("distance")
        series = driver.execute_script("return view.series;")
        middle = (series["height"] - 1) / 2

        # The axial slice: the sphere across the middle row.
        wait_for(driver, lambda d: "slice 49 of 96" in d.find_element(By.ID, "slice-caption").text, "the slice")
        measure_across(driver, "axial", middle, middle, "axial slice")

        # Zoomed in twice around the sphere, the slice measures the same.
        driver.execute_script("""
            const stage = document.getElementById('slice').closest('.stage');
            const r = stage.getBoundingClientRect();
            for (let i = 0; i < 2; i++) {
              stage.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, ctrlKey: true, deltaY: -100,
                                                            clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));
            }""")
        check(driver.find_element(By.ID, "slice-stage").get_attribute("data-zoom") == "1.5625", "the zoom")
        measure_across(driver, "axial", middle, middle, "zoomed axial slice")
        body = driver.find_element(By.TAG_NAME, "body")
        driver.execute_script("document.activeElement.blur();")
        body.send_keys("0")
        check(driver.find_element(By.ID, "slice-stage").get_attribute("data-zoom") == "1", "the zoom reset")

        # The hover readout over the sphere's centre: its 0 HU; over the
        # corner, air's -1000.
        for point, reading in (([middle, middle], " 0 HU"), ([1, 1], "-1000 HU")):
            driver.execute_script("""
                const o = document.getElementById('overlay');
                const r = o.getBoundingClientRect();
                const c = document.getElementById('slice');
                const p = arguments[0];
                o.dispatchEvent(new MouseEvent('mousemove', { bubbles: true,
                    clientX: r.left + (p[0] + 0.5) * r.width / c.width, clientY: r.top + (p[1] + 0.5) * r.height / c.height }));""",
                                  point)
            wait_for(driver, lambda d: d.find_element(By.ID, "readout").text.endswith(reading),
                     "the readout %r at %r" % (reading, point))

        # A line through the centre: the panoramic holds the sphere at the
        # stack's middle row and the marker at the top.
        Select(driver.find_element(By.ID, "measure")).select_by_value("none")
        driver.execute_script("view.path = [[4, arguments[0]], [123, arguments[0]]]; pathChanged();", middle)
        wait_for(driver, lambda d: updates(d) >= 1, "the panoramic")
        geometry = driver.execute_script("return view.geometry;")
        check_marker_on_top(driver, "panoramic")
        row = geometry["top_position"] / (geometry["top_position"] - geometry["bottom_position"]) * (
            geometry["height"] - 1)
        Select(driver.find_element(By.ID, "measure")).select_by_value("distance")
        measure_across(driver, "panoramic", row, (geometry["width"] - 1) / 2, "panoramic")
        Select(driver.find_element(By.ID, "measure")).select_by_value("none")

        # The enlarged cut follows the arrow keys.
        wait_for(driver, lambda d: d.find_element(By.ID, "cut").get_attribute("data-cut") == "0", "the first cut")
        body = driver.find_element(By.TAG_NAME, "body")
        body.send_keys("\ue014")  # arrow right
        body.send_keys("\ue014")
        cut = driver.find_element(By.ID, "cut")
        check(cut.get_attribute("data-cut") == "2", "two arrow steps: cut %r" % cut.get_attribute("data-cut"))
        check("cut 3 of" in driver.find_element(By.ID, "cut-title").text and
              "20.0 mm along" in driver.find_element(By.ID, "cut-title").text,
              "the cut's title: %r" % driver.find_element(By.ID, "cut-title").text)
        body.send_keys("\ue012")  # arrow left
        check(cut.get_attribute("data-cut") == "1", "an arrow step back")

        # A handle dragged far outside stays on the image.
        driver.execute_script("""
            const o = document.getElementById('overlay');
            const r = o.getBoundingClientRect();
            const c = document.getElementById('slice');
            const at = (x, y) => ({ bubbles: true, button: 0, buttons: 1, clientX: x, clientY: y });
            const end = view.path[1];
            o.dispatchEvent(new MouseEvent('mousedown', at(r.left + (end[0] + 0.5) * r.width / c.width,
                                                            r.top + (end[1] + 0.5) * r.height / c.height)));
            window.dispatchEvent(new MouseEvent('mousemove', at(r.right + 300, r.bottom + 300)));
            window.dispatchEvent(new MouseEvent('mouseup', at(r.right + 300, r.bottom + 300)));""")
        end = driver.execute_script("return view.path[1];")
        check(end == [series["width"] - 1, series["height"] - 1], "the dragged handle left the image: %r" % end)

        # Editing: the path stays when the tool changes, a click on the curve
        # inserts a point, Delete takes it out, undo and redo, a saved curve
        # loads with its points kept on the slice.
        driver.find_element(By.CSS_SELECTOR, "input[name=tool][value=curve]").click()
        check(len(driver.execute_script("return view.path;")) == 2, "the tool change threw the path away")
        driver.execute_script("""
            const o = document.getElementById('overlay');
            const r = o.getBoundingClientRect();
            const c = document.getElementById('slice');
            const [a, b] = view.path;
            const p = [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
            const at = { bubbles: true, button: 0, buttons: 1, clientX: r.left + (p[0] + 0.5) * r.width / c.width,
                         clientY: r.top + (p[1] + 0.5) * r.height / c.height };
            o.dispatchEvent(new MouseEvent('mousedown', at));
            window.dispatchEvent(new MouseEvent('mouseup', at));""")
        check(len(driver.execute_script("return view.path;")) == 3, "a click on the curve inserted no point")
        driver.execute_script("document.activeElement.blur();")
        body.send_keys("\ue017")  # delete
        check(len(driver.execute_script("return view.path;")) == 2, "Delete left the point")
        ActionChains(driver).key_down("\ue009").send_keys("z").key_up("\ue009").perform()
        check(len(driver.execute_script("return view.path;")) == 3, "undo brought no point back")
        ActionChains(driver).key_down("\ue009").send_keys("y").key_up("\ue009").perform()
        check(len(driver.execute_script("return view.path;")) == 2, "redo did not take it out again")
        check(driver.execute_script("return loadCurve('{\"path\": [[-5, 10], [500, 20], [60, 70]]}');") and
              driver.execute_script("return view.path;") == [[0, 10], [127, 20], [60, 70]],
              "a loaded curve: %r" % driver.execute_script("return view.path;"))
        check(not driver.execute_script("return loadCurve('{\"path\": 3}');") and
              "curve file" in driver.find_element(By.ID, "message").text, "a bad curve file")
        body.send_keys("\ue00c")  # escape: the notice read
        check("curve file" not in driver.find_element(By.ID, "message").text, "Escape left the notice up")
        wait_for(driver, lambda d: d.execute_script("return view.geometry && view.geometry.columns.length > 0;"),
                 "the loaded curve's section")

        # An error stays up, over the dimmed picture, until its view succeeds.
        message = driver.find_element(By.ID, "message")
        slab = driver.find_element(By.ID, "slab")
        slab.clear()
        slab.send_keys("-1")
        driver.execute_script("document.getElementById('slab').dispatchEvent(new Event('change'));")
        wait_for(driver, lambda d: message.get_attribute("class") == "error", "the slab's error")
        overlay = driver.find_element(By.ID, "overlay")
        ActionChains(driver).scroll_from_origin(ScrollOrigin.from_element(overlay), 0, 120).perform()
        wait_for(driver, lambda d: "slice 50 of 96" in d.find_element(By.ID, "slice-caption").text,
                 "another slice while the error is up")
        check(message.get_attribute("class") == "error" and message.text.startswith("slab:"),
              "a slice that succeeded wiped the panoramic's error: %r" % message.text)
        check(driver.execute_script("return document.getElementById('section').closest('.stage').classList.contains('stale');"),
              "the panoramic under the error is not marked stale")
        slab.clear()
        slab.send_keys("0")
        driver.execute_script("document.getElementById('slab').dispatchEvent(new Event('change'));")
        wait_for(driver, lambda d: message.get_attribute("class") != "error", "the error to clear")
        # Window presets by key and by number, and the help overlay.
        driver.execute_script("document.activeElement.blur();")
        for key, window in (("1", [500, 2000]), ("3", [-600, 1500])):
            body.send_keys(key)
            check(driver.execute_script("return [view.window.center, view.window.width];") == window,
                  "preset key %s: %r" % (key, driver.execute_script("return view.window;")))
        width = driver.find_element(By.ID, "window-width")
        width.clear()
        width.send_keys("2000")
        driver.execute_script("document.getElementById('window-width').dispatchEvent(new Event('change'));")
        check(driver.execute_script("return view.window.width;") == 2000, "the window width entered")
        driver.execute_script("document.activeElement.blur();")
        body.send_keys("?")
        check(driver.find_element(By.ID, "help").is_displayed(), "the help overlay")
        body.send_keys("\ue00c")  # escape
        check(not driver.find_element(By.ID, "help").is_displayed(), "the help overlay closed")
        Select(driver.find_element(By.ID, "window-preset")).select_by_value("series")
        check(driver.execute_script("return [view.window.center, view.window.width];") == [0, 2000],
              "the series' own window again")
        os.makedirs(artefacts, exist_ok=True)
        driver.save_screenshot(os.path.join(artefacts, "mpr-view-curved.png"))

        # The three views: the marker on top of the coronal and sagittal views.
        set_layout(driver, "views")
        wait_for(driver, lambda d: d.execute_script("return NAMES.every((n) => linked.shown[n]);"), "the views")
        for name in ("coronal", "sagittal"):
            check_marker_on_top(driver, name)

        # The crosshair's line end dragged through 90 degrees on the axial
        # view turns the coronal plane: its side letters change.
        before = letters(driver, "coronal")
        centre, radius = driver.execute_script("""
            const line = crossLines('axial').find((l) => l.other === 'coronal');
            const g = linked.shown.axial.geometry;
            return [line.centre, 0.45 * Math.min(g.width, g.height)];""")
        count = driver.execute_script("return linked.updates;")
        driver.execute_script("""
            const [name, c, r] = arguments;
            const canvas = canvasOf(name);
            const o = overlayOf(name);
            const rect = o.getBoundingClientRect();
            const client = (p) => ({ bubbles: true, button: 0, buttons: 1,
                clientX: rect.left + (p[0] + 0.5) * rect.width / canvas.width,
                clientY: rect.top + (p[1] + 0.5) * rect.height / canvas.height });
            o.dispatchEvent(new MouseEvent('mousedown', client([c[0] + r, c[1]])));
            for (let i = 1; i <= 9; i++) {
              const a = Math.PI / 2 * i / 9;
              window.dispatchEvent(new MouseEvent('mousemove', client([c[0] + r * Math.cos(a), c[1] + r * Math.sin(a)])));
            }
            window.dispatchEvent(new MouseEvent('mouseup', client([c[0], c[1] + r])));""", "axial", centre, radius)
        wait_for(driver, lambda d: d.execute_script("return linked.updates;") >= count + 3 and
                 letters(d, "coronal") != before, "the coronal's letters to turn")
        after = dict(item.split(":") for item in letters(driver, "coronal"))
        check(after["left"] in ("A", "P") and after["right"] in ("A", "P") and after["top"] == "S",
              "a quarter turn: coronal letters %r, before %r" % (after, before))

        # An oblique plane: a further 30 degrees, and the sphere measured on it.
        driver.execute_script("turnView('axial', 30);")
        wait_for(driver, lambda d: any(len(item.split(":")[1]) == 2 for item in letters(d, "coronal")),
                 "an oblique coronal plane's mixed letters")
        wait_for(driver, lambda d: d.execute_script("return channelsIdle();"), "the oblique pictures")
        pixel = driver.execute_script("return pixelOf('coronal', linked.point);")
        Select(driver.find_element(By.ID, "measure")).select_by_value("distance")
        measure_across(driver, "coronal", pixel[1], pixel[0], "oblique plane")

        # Resize and reload: every view's overlay stays on its picture.
        driver.save_screenshot(os.path.join(artefacts, "mpr-view-views.png"))
        driver.set_window_size(1000, 800)
        wait_for(driver, lambda d: overlays_aligned(d), "the views aligned after a resize")
        driver.refresh()
        wait_for(driver, lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "1",
                 "the page after a reload")
        wait_for(driver, lambda d: overlays_aligned(d), "the curved layout aligned after a reload")
        set_layout(driver, "views")
        wait_for(driver, lambda d: overlays_aligned(d), "the views aligned after a reload")
    finally:
        driver.quit()
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=TIMEOUT)
        shutil.rmtree(folder, ignore_errors=True)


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
