"""Runs one reslicing protocol over every series of a folder tree, with Dask.

    PYTHONPATH=build/release/python /usr/bin/python3 python/examples/archive.py ARCHIVE OUT \\
        [--protocol protocol.json] [--scheduler tcp://host:8786] [--workers 4]

Every folder below ARCHIVE that holds files is a series candidate; each is read
with mpr.load_dicom and resliced by the protocol on a Dask worker: a local
cluster of --workers processes by default, or the Dask scheduler at
--scheduler (whose workers need mpr on their Python path, and ARCHIVE and
OUT at the same paths). Each finished series leaves one
NumPy archive in OUT (the section's image, x, y, z and normals), named after
its folder, and OUT/outcomes.csv lists every series with its outcome:

    done       the output was written by this run
    kept       the output was there already, from an earlier run or attempt
               (a finished output is never rewritten)
    refused    mpr refused the series or the protocol; detail says why
    failed     it kept failing (an error, or workers dying on it) after the retries

Nothing is lost when a worker dies: Dask runs its series again elsewhere
(up to --retries times for an error, the scheduler's allowed-failures for a
lost worker), and an output appears only once complete, by a link from a
temporary file.

A protocol is JSON: "path", a list of (x, y) points as fractions of the slice's
width and height (so one protocol fits series of any size), and any keyword of
mpr.section ("smooth", "slab", "slab_mode", "step", "pitch", "sampling",
"rows", "fill"). The default is a smooth arch with a 6 mm slab.
"""

import argparse
import csv
import json
import os
import sys
import tempfile
import time

import numpy as np

import mpr

DEFAULT_PROTOCOL = {
    "path": [[0.22, 0.62], [0.25, 0.32], [0.38, 0.14], [0.5, 0.11], [0.62, 0.14], [0.75, 0.32], [0.78, 0.62]],
    "smooth": True,
    "slab": 6.0,
    "slab_mode": "max",
}
SECTION_KEYWORDS = {"smooth", "slab", "slab_mode", "step", "pitch", "sampling", "rows", "fill"}
CSV_FIELDS = ["series", "outcome", "output", "detail", "seconds"]


def find_series(root):
    """Every folder below root (root included) that holds at least one file, in name order."""
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders.sort()
        if any(os.path.isfile(os.path.join(folder, name)) for name in files):
            found.append(folder)
    return sorted(found)


def output_name(root, folder):
    relative = os.path.relpath(folder, root)
    return ("archive-root" if relative == "." else relative.replace(os.sep, "__")) + ".npz"


def check_protocol(protocol):
    unknown = set(protocol) - SECTION_KEYWORDS - {"path"}
    if unknown:
        raise ValueError(f"protocol: unknown keys {sorted(unknown)}; known: path, {', '.join(sorted(SECTION_KEYWORDS))}")
    path = np.asarray(protocol.get("path"), dtype=np.float64)
    if path.ndim != 2 or path.shape[1] != 2 or path.shape[0] < 2:
        raise ValueError("protocol: path must be a list of at least two [x, y] fractions of the slice")
    return protocol


def publish(image_arrays, output):
    """Writes output once: into a temporary file beside it, then links it into
    place, which fails if another attempt got there first. Returns False when
    the output already existed."""
    folder = os.path.dirname(output)
    descriptor, scratch = tempfile.mkstemp(prefix=".partial-", suffix=".npz", dir=folder)
    try:
        with os.fdopen(descriptor, "wb") as f:
            np.savez(f, **image_arrays)
            f.flush()
            os.fsync(f.fileno())
        try:
            os.link(scratch, output)
        except FileExistsError:
            return False
        return True
    finally:
        os.unlink(scratch)


def process_series(folder, output, protocol):
    """One series: read, reslice, publish. Refusals are outcomes; anything
    else raises, for Dask to retry."""
    start = time.monotonic()

    def outcome(kind, detail=""):
        return {
            "series": folder,
            "outcome": kind,
            "output": output if kind in ("done", "kept") else "",
            "detail": detail,
            "seconds": f"{time.monotonic() - start:.3f}",
        }

    if os.path.exists(output):
        return outcome("kept")
    try:
        series = mpr.load_dicom(folder)
        rows, columns = series.volume.shape[1:]
        path = np.asarray(protocol["path"], dtype=np.float64) * [columns - 1, rows - 1]
        keywords = {key: value for key, value in protocol.items() if key in SECTION_KEYWORDS}
        section = mpr.section(
            series.volume,
            path,
            pixel_spacing=series.pixel_spacing,
            slice_positions=series.slice_positions,
            **keywords,
        )
    except ValueError as refusal:
        return outcome("refused", str(refusal))
    arrays = dict(image=section.image, x=section.x, y=section.y, z=section.z, normals=section.normals)
    written = publish(arrays, output)
    return outcome("done" if written else "kept", f"{section.image.shape[1]} x {section.image.shape[0]}")


def run(root, out, protocol, client, retries=3, task=process_series, report=print):
    """Submits every series of root to client and writes out/outcomes.csv as
    results arrive. Returns the outcomes, in series order."""
    from dask.distributed import as_completed

    os.makedirs(out, exist_ok=True)
    folders = find_series(root)
    futures = {}
    for folder in folders:
        output = os.path.join(out, output_name(root, folder))
        future = client.submit(task, folder, output, protocol, retries=retries, pure=False)
        futures[future] = (folder, output)
    outcomes = {}
    csv_path = os.path.join(out, "outcomes.csv")
    with open(csv_path, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=CSV_FIELDS)
        writer.writeheader()
        for future in as_completed(futures):
            folder, output = futures[future]
            try:
                result = future.result()
            except Exception as error:  # the retries are spent: record it, lose nothing else
                result = {"series": folder, "outcome": "failed", "output": "", "detail": repr(error), "seconds": ""}
            outcomes[folder] = result
            writer.writerow(result)
            f.flush()
            report(f"{result['outcome']:<8} {folder} {result['detail']}")
    return [outcomes[folder] for folder in folders]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("archive", help="the folder tree of series")
    parser.add_argument("out", help="the folder for the outputs and outcomes.csv")
    parser.add_argument("--protocol", help="a JSON protocol (default: a smooth arch with a 6 mm slab)")
    parser.add_argument("--scheduler", help="address of a Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, help="local cluster processes")
    parser.add_argument("--retries", type=int, default=3, help="attempts again after an error")
    options = parser.parse_args()

    protocol = DEFAULT_PROTOCOL
    if options.protocol:
        with open(options.protocol, encoding="utf-8") as f:
            protocol = json.load(f)
    try:
        check_protocol(protocol)
    except ValueError as error:
        sys.exit(f"archive.py: {error}")
    if not os.path.isdir(options.archive):
        sys.exit(f"archive.py: {options.archive} is not a folder")

    from dask.distributed import Client, LocalCluster

    if options.scheduler:
        client = Client(options.scheduler)
    else:
        client = Client(LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True))
    with client:
        outcomes = run(options.archive, options.out, protocol, client, retries=options.retries)
    counts = {}
    for result in outcomes:
        counts[result["outcome"]] = counts.get(result["outcome"], 0) + 1
    print(", ".join(f"{n} {kind}" for kind, n in sorted(counts.items())) or "no series found")
    sys.exit(1 if counts.get("failed") else 0)


if __name__ == "__main__":
    main()
