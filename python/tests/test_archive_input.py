"""mpr-reslice on archives as they arrive: a stray far slice, a series that cannot form a stack, missing
slices, a DICOMDIR, files that cannot be read inside and outside the series, and what --list shows.
Each case is a small folder written for it."""

import os
import shutil
import subprocess

import pytest

from mpr import _build

pytestmark = pytest.mark.skipif(not _build.HAVE_DICOM, reason="built without GDCM")

WRITER_UID = "1.2.826.0.1.3680043.9.7777.1"  # write_series' default
OTHER_UID = "1.2.826.0.1.3680043.9.7777.2"


def stray_far_slice(tmp_path, write):
    # 1.25 mm apart, and one slice 200 mm off: neighbours are not duplicates.
    return write(tmp_path / "brain", slices=6, spacing=1.25, options=["--move", "5", "210"])


def no_stack_is_passed_over(tmp_path, write):
    folder = write(tmp_path / "two", slices=5, options=["--move", "4", "17.5"])  # two at one position
    write(folder, slices=3, options=["--uid", OTHER_UID, "--name", "other"])
    return folder


def no_series_forms_a_stack(tmp_path, write):
    folder = write(tmp_path / "bad", slices=5, options=["--move", "4", "17.5"])
    write(folder, slices=3, options=["--uid", OTHER_UID, "--name", "other", "--move", "2", "12.5"])
    return folder


def missing_slices(tmp_path, write):
    folder = write(tmp_path / "gap", slices=7)
    os.remove(folder / "slice003.dcm")
    return folder


def dicomdir(tmp_path, write):
    if not shutil.which("gdcmgendir"):
        pytest.skip("gdcmgendir is not installed (Debian: libgdcm-tools)")
    root = tmp_path / "cd"
    folder = write(root / "SERIES1", slices=5, options=["--patient", "DOE^JANE", "--name", "IM"])
    for path in folder.iterdir():  # file IDs take no extension
        path.rename(path.with_suffix(""))
    subprocess.run(["gdcmgendir", "-i", ".", "-o", "DICOMDIR", "-r"], cwd=root, check=True)
    return root / "DICOMDIR"


def dicomdir_with_a_file_gone(tmp_path, write):
    path = dicomdir(tmp_path, write)
    os.remove(path.parent / "SERIES1" / "IM002")
    return path


def unreadable_inside(tmp_path, write):
    folder = write(tmp_path / "cut", slices=7)
    with open(folder / "slice003.dcm", "r+b") as f:
        f.truncate(200)  # the header cut short: its stated lengths run past the end
    return folder


def unreadable_outside(tmp_path, write):
    folder = write(tmp_path / "extra", slices=6)
    (folder / "broken.dcm").write_bytes(b"\0" * 128 + b"DICM" + b"\xff" * 64)
    return folder


def folder_of_folders(tmp_path, write):
    write(tmp_path / "tree" / "a", slices=3)
    return tmp_path / "tree"


def listed(tmp_path, write):
    folder = write(tmp_path / "list" / "ct", slices=4, options=["--patient", "DOE^JANE", "--uid", OTHER_UID])
    write(tmp_path / "list" / "ct2", slices=3, options=["--patient", "DOE^JANE", "--uid", OTHER_UID + "9"])
    return folder.parent


# name, fixture, options, exit status, what stdout and stderr say (each must appear).
CASES = [
    ("stray-far-slice", stray_far_slice, [], 0,
     ["mode reformat", "slice004.dcm and slice005.dcm are 195 mm apart, most neighbours 1.25 mm; they"]),
    ("largest-stack-taken", no_stack_is_passed_over, [], 0,
     ["3 slices of", "the largest that forms a stack; 1 other (--list, --series)"]),
    ("no-series-forms-a-stack", no_series_forms_a_stack, [], 2,
     ["no series forms a stack: series 2 (\"\", 5 images): two slices at one position: slice003.dcm and "
      "slice004.dcm", "series 1 (\"\", 3 images): two slices at one position: other001.dcm and other002.dcm",
      "(--list shows them, --series picks one)"]),
    ("missing-slices-reformatted", missing_slices, [], 0,
     ["6 slices of", "mode reformat", "(a slice missing at 17.5 mm along the normal)"]),
    ("dicomdir", dicomdir, [], 0, ["5 slices of 20x16"]),
    ("dicomdir-names-a-file-gone", dicomdir_with_a_file_gone, [], 2,
     ["IM002 cannot be read: no such file or directory", "--allow-gaps reads the series anyway"]),
    ("unreadable-inside", unreadable_inside, [], 2,
     ["slice003.dcm: its element (0002,0003) says 64 bytes", "a slice missing at 17.5 mm",
      "--allow-gaps reads the series anyway"]),
    ("unreadable-inside-allowed", unreadable_inside, ["--allow-gaps"], 0,
     ["6 slices of", "warning: skipped: slice003.dcm: its element"]),
    ("unreadable-outside", unreadable_outside, [], 0, ["6 slices of", "warning: skipped: broken.dcm"]),
    ("folder-of-folders", folder_of_folders, [], 2, ["it holds 1 folder (--recursive reads them too)"]),
    ("list-columns", listed, ["--recursive", "--list"], 0,
     ['study 20240131  "Test study"  patient "DOE^JANE" (ID ID-2)  ' + OTHER_UID + ".2\n"
      f'  1  {OTHER_UID}  CT  #-  ""  4 images  20x16  pixels 0.6 x 0.8 mm, slices 2.5 mm apart  folder ct\n'
      'study 20240131  "Test study"  patient "DOE^JANE" (ID ID-9)  ' + OTHER_UID + "9.2\n"
      f'  2  {OTHER_UID}9  CT  #-  ""  3 images  20x16  pixels 0.6 x 0.8 mm, slices 2.5 mm apart  folder ct2\n']),
]


@pytest.mark.parametrize("name, make, options, status, said", CASES, ids=[case[0] for case in CASES])
def test_archive_cases(tmp_path, write_series, name, make, options, status, said):
    tool = os.environ.get("MPR_RESLICE")
    if not tool:
        pytest.skip("mpr-reslice is not built")
    path = make(tmp_path, write_series)
    out = tmp_path / "out.png"
    run = subprocess.run([tool, str(path), "-o", str(out), *options], capture_output=True, text=True)
    text = run.stdout + run.stderr
    assert run.returncode == status, text
    assert out.exists() == (status == 0 and "--list" not in options), text
    for words in said:
        assert words in text, text
