"""examples/archive.py: a protocol over a folder tree with Dask, nothing lost."""

import csv
import os
import subprocess
import sys

import numpy as np
import pytest

import mpr
from mpr import _build

EXAMPLES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "examples"))
sys.path.insert(0, EXAMPLES)  # also for the workers, which start with this sys.path
import archive  # noqa: E402

pytestmark = pytest.mark.skipif(not _build.HAVE_DICOM, reason="built without GDCM")


@pytest.fixture
def tree(tmp_path, write_series):
    root = tmp_path / "archive"
    write_series(root / "patient-a" / "head", columns=24, rows=20, slices=6)
    write_series(root / "patient-a" / "thin", columns=20, rows=16, slices=9, spacing=1.0)
    broken = write_series(root / "patient-b" / "single", slices=2)
    os.remove(broken / "slice001.dcm")  # one slice left: no section through it
    return root


def read_outcomes(out):
    with open(out / "outcomes.csv", newline="", encoding="utf-8") as f:
        return {os.path.relpath(row["series"], out.parent / "archive"): row for row in csv.DictReader(f)}


def test_a_tree_with_a_broken_series(tree, tmp_path):
    out = tmp_path / "out"
    command = [sys.executable, os.path.join(EXAMPLES, "archive.py"), str(tree), str(out), "--workers", "2"]
    subprocess.run(command, check=True, capture_output=True, text=True)
    rows = read_outcomes(out)
    assert sorted(rows) == ["patient-a/head", "patient-a/thin", "patient-b/single"]
    assert rows["patient-b/single"]["outcome"] == "refused"
    assert "two slices" in rows["patient-b/single"]["detail"] and not rows["patient-b/single"]["output"]
    assert not os.path.exists(out / "patient-b__single.npz")
    for name in ["patient-a/head", "patient-a/thin"]:
        assert rows[name]["outcome"] == "done"
        # The output is the section the protocol asks for, with its geometry.
        series = mpr.load_dicom(tree / name, isolated=False)
        rows_, columns = series.volume.shape[1:]
        path = np.asarray(archive.DEFAULT_PROTOCOL["path"]) * [columns - 1, rows_ - 1]
        want = mpr.section(
            series.volume,
            path,
            pixel_spacing=series.pixel_spacing,
            slice_positions=series.slice_positions,
            smooth=True,
            slab=6.0,
        )
        with np.load(rows[name]["output"]) as saved:
            assert np.array_equal(saved["image"], want.image)
            assert np.array_equal(saved["z"], want.z)
    assert not [name for name in os.listdir(out) if name.startswith(".partial-")]

    # A second run keeps every finished output as it is.
    before = {name: os.stat(out / name).st_mtime_ns for name in os.listdir(out) if name.endswith(".npz")}
    subprocess.run(command, check=True, capture_output=True, text=True)
    rows = read_outcomes(out)
    assert [rows[name]["outcome"] for name in sorted(rows)] == ["kept", "kept", "refused"]
    assert before == {name: os.stat(out / name).st_mtime_ns for name in os.listdir(out) if name.endswith(".npz")}


def die_first(folder, output, protocol):
    """The task, except that the worker dies the first time it takes a series."""
    marker = output + ".attempted"
    if not os.path.exists(marker):
        open(marker, "w").close()
        os._exit(1)
    return archive.process_series(folder, output, protocol)


def test_series_whose_worker_died_are_done_elsewhere(tree, tmp_path):
    from dask.distributed import Client, LocalCluster

    out = tmp_path / "out"
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with Client(cluster) as client:
            outcomes = archive.run(str(tree), str(out), archive.DEFAULT_PROTOCOL, client, task=die_first,
                                   report=lambda line: None)
    # A result that lived on a worker that died later is computed again, and
    # then finds the output it wrote: kept, not written twice.
    assert [row["outcome"] for row in outcomes][2] == "refused"
    for row, name in zip(outcomes, ["patient-a__head.npz", "patient-a__thin.npz"]):
        assert row["outcome"] in ("done", "kept")
        assert os.path.exists(out / (name + ".attempted"))  # the first attempt did die
        with np.load(out / name) as saved:
            assert saved["image"].size > 0
    assert len(read_outcomes(out)) == 3
