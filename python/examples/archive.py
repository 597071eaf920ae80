"""Runs one reslicing protocol over every series of a folder tree, with Dask.

    PYTHONPATH=build/release/python /usr/bin/python3 python/examples/archive.py ARCHIVE OUT \\
        [--protocol protocol.json] [--format npz|nifti|dicom] [--scheduler tcp://host:8786] [--workers 4]

Every folder below ARCHIVE that holds files is a series candidate; each is read
with mpr.load_dicom and resliced by the protocol on a Dask worker: a local
cluster of --workers processes by default, or the Dask scheduler at
--scheduler (whose workers need mpr on their Python path, and ARCHIVE and
OUT at the same paths). Each finished series leaves one output in OUT, named
after its folder, as --format asks:

    npz     a NumPy archive (the default): the section's image, x, y, z and
            normals, and the series' pixel_spacing, origin, orientation,
            slope, intercept, series_uid and the instance_uids it was cut from
    nifti   a .nii.gz file: the section's stored values with the series'
            rescale and window (a curved arch has no affine: its voxel sizes
            are the pitch and the step along the arch)
    dicom   a folder of one derived DICOM image that files with its series:
            patient, study and frame of reference, the source instances, the
            rescale and window

and OUT/outcomes.csv lists every series with its outcome:

    done       the output was written by this run
    kept       the output was there already, from an earlier run or attempt
               (a finished output is never rewritten)
    refused    mpr refused the series or the protocol; detail says why
    failed     it kept failing (an error, or workers dying on it) after the retries

Nothing is lost when a worker dies: Dask runs its series again elsewhere
(up to --retries times for an error, the scheduler's allowed-failures for a
lost worker), and an output appears only once complete, by a link from a
temporary file (a folder's by a rename).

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
FORMATS = {"npz": ".npz", "nifti": ".nii.gz", "dicom": ".dicom"}


def find_series(root):
    """Every folder below root (root included) that holds at least one file, in name order."""
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders.sort()
        if any(os.path.isfile(os.path.join(folder, name)) for name in files):
            found.append(folder)
    return sorted(found)


def output_name(root, folder, output_format="npz"):
    relative = os.path.relpath(folder, root)
    return ("archive-root" if relative == "." else relative.replace(os.sep, "__")) + FORMATS[output_format]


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


def publish_file(write, output):
    """write(path) makes a file beside output, which is then linked into
    place as publish does. Returns False when the output already existed."""
    descriptor, scratch = tempfile.mkstemp(prefix=".partial-", suffix=FORMATS["nifti"], dir=os.path.dirname(output))
    os.close(descriptor)
    try:
        os.unlink(scratch)  # the writer makes the file whole, or not at all
        write(scratch)
        try:
            os.link(scratch, output)
        except FileExistsError:
            return False
        return True
    finally:
        if os.path.exists(scratch):
            os.unlink(scratch)


def publish_folder(write, output):
    """write(folder) fills a new folder beside output, which is then renamed
    into place; an output already there, even empty, is kept. Returns False
    when it already existed."""
    import shutil

    scratch = tempfile.mkdtemp(prefix=".partial-", dir=os.path.dirname(output))
    try:
        write(scratch)
        if os.path.exists(output):
            return False
        try:
            os.rename(scratch, output)
        except OSError:  # another attempt got there first
            return False
        return True
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def process_series(folder, output, protocol, output_format="npz"):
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
    try:
        written = publish_as(output_format, section, series, output)
    except ValueError as refusal:  # the writer's: a retry would meet it again
        return outcome("refused", str(refusal))
    return outcome("done" if written else "kept", f"{section.image.shape[1]} x {section.image.shape[0]}")


def publish_as(output_format, section, series, output):
    """Writes the section of series as output_format; False when the output
    was there already."""
    if output_format == "nifti":
        return publish_file(lambda path: section.to_nifti(path, source=series), output)
    if output_format == "dicom":
        return publish_folder(lambda path: section.to_dicom(path, source=series, description="Archive arch"), output)
    source = series.dicom_source
    arrays = dict(
        image=section.image,
        x=section.x,
        y=section.y,
        z=section.z,
        normals=section.normals,
        pixel_spacing=np.asarray(series.pixel_spacing),
        origin=np.asarray(series.origin),
        orientation=np.asarray(series.orientation),
        slope=series.slope,
        intercept=series.intercept,
        series_uid=series.series_uid,
        instance_uids=np.asarray(source.instance_uids if source is not None else [], dtype=str),
    )
    return publish(arrays, output)


def run(root, out, protocol, client, retries=3, task=process_series, report=print, output_format="npz"):
    """Submits every series of root to client and writes out/outcomes.csv as
    results arrive. Returns the outcomes, in series order."""
    from dask.distributed import as_completed

    os.makedirs(out, exist_ok=True)
    folders = find_series(root)
    futures = {}
    for folder in folders:
        output = os.path.join(out, output_name(root, folder, output_format))
        extra = (output_format,) if output_format != "npz" else ()
        future = client.submit(task, folder, output, protocol, *extra, retries=retries, pure=False)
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
    parser.add_argument("--format", choices=sorted(FORMATS), default="npz", help="what each series leaves")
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
        outcomes = run(
            options.archive, options.out, protocol, client, retries=options.retries, output_format=options.format
        )
    counts = {}
    for result in outcomes:
        counts[result["outcome"]] = counts.get(result["outcome"], 0) + 1
    print(", ".join(f"{n} {kind}" for kind, n in sorted(counts.items())) or "no series found")
    sys.exit(1 if counts.get("failed") else 0)


if __name__ == "__main__":
    main()
