"""mpr.section against scipy.ndimage.map_coordinates and the C++ call, on the big case.

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/section_vs_scipy.py \
        --cpp build/release/python/bench/mpr_python_section_timing

A signed 16-bit 512 x 512 x 300 volume, 1 x 1 mm pixels 1.25 mm apart, the
line (20, 30)-(490, 470), rows 0.6 mm apart, linear sampling, one thread.
map_coordinates (order=1) gets the section's own sample positions, computed
beforehand and not timed. Prints the medians (the best of three rounds) and the two goals: mpr.section
at least 20 times faster than map_coordinates, and at most 10 % slower than
the same call from C++ (its median, from the --cpp program, which builds the
volume by the same formula, in huge pages as numpy does). Two processes on a
shared machine differ by more than the binding's cost, so that cost is also
timed alone, on a volume of 2 x 2 x 2.
"""

import argparse
import statistics
import subprocess
import time

import numpy as np
from scipy import ndimage

import mpr

ARGS = dict(pixel_spacing=(1.0, 1.0), slice_spacing=1.25, pitch=0.6)
LINE = [[20.0, 30.0], [490.0, 470.0]]


def big_volume():
    z, y, x = np.ogrid[:300, :512, :512]
    return ((7 * x + 3 * y + 11 * z) % 4096 - 1000).astype(np.int16)


def median_ms(call, repeats):
    call()  # warm up
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cpp", help="the section_timing program (the C++ call's time)")
    parser.add_argument("--repeats", type=int, default=9)
    options = parser.parse_args()

    volume = big_volume()
    section = mpr.section(volume, LINE, **ARGS)
    zz, xx = np.meshgrid(section.z / ARGS["slice_spacing"], section.x, indexing="ij")
    yy = np.broadcast_to(section.y[None, :], zz.shape)
    coordinates = np.array([zz, yy, xx])
    scipy_image = ndimage.map_coordinates(volume, coordinates, order=1)
    difference = np.abs(scipy_image.astype(np.int32) - section.image).max()

    def cpp_ms():
        done = subprocess.run([options.cpp, str(options.repeats)], capture_output=True, text=True, check=True)
        return float(done.stdout)

    # Three rounds, Python and C++ in turn, the best median of each: the two
    # run in different processes on a shared machine.
    t_mpr, t_cpp = float("inf"), float("inf")
    for _ in range(3):
        t_mpr = min(t_mpr, median_ms(lambda: mpr.section(volume, LINE, **ARGS), options.repeats))
        if options.cpp:
            t_cpp = min(t_cpp, cpp_ms())
    t_scipy = median_ms(lambda: ndimage.map_coordinates(volume, coordinates, order=1), max(3, options.repeats // 3))
    print(f"section {section.image.shape[1]} x {section.image.shape[0]} of a {volume.shape} int16 volume")
    print(f"largest difference to map_coordinates (int16 output, its rounding): {difference}")
    print(f"{'mpr.section':<34}{t_mpr:9.3f} ms")
    print(f"{'scipy map_coordinates, order=1':<34}{t_scipy:9.3f} ms")
    print(f"{'map_coordinates / mpr.section':<34}{t_scipy / t_mpr:9.1f}     goal >= 20")
    if options.cpp:
        print(f"{'C++ mpr::reformat::Section':<34}{t_cpp:9.3f} ms")
        print(f"{'mpr.section / C++':<34}{t_mpr / t_cpp:9.3f}     goal <= 1.10")
    # What the binding adds to any call, measured where the library's own
    # work is next to nothing: the two processes above differ by more noise.
    tiny = np.zeros((2, 2, 2), np.int16)
    t_tiny = median_ms(lambda: [mpr.section(tiny, [[0, 0], [1, 1]]) for _ in range(1000)], options.repeats) / 1000
    print(f"{'binding, per call (2 x 2 x 2)':<34}{t_tiny * 1e3:9.1f} us = {t_tiny / t_mpr:.2%} of mpr.section")


if __name__ == "__main__":
    main()
