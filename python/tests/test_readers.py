"""mpr-reslice, mpr-view and mpr.load_dicom read one input alike: the same slices, the same choice of
series and the same messages, each naming its own options."""

import os
import resource
import signal
import struct
import subprocess

import pytest

import mpr
from mpr import _build

pytestmark = pytest.mark.skipif(not _build.HAVE_DICOM, reason="built without GDCM")

WRITER_UID = "1.2.826.0.1.3680043.9.7777.1"  # write_series' default
OTHER_UID = "1.2.826.0.1.3680043.9.7777.2"
ENHANCED_UID = "1.2.826.0.1.3680043.9.7777.3"
MEMORY = 256 * 2**20  # the memory bound of the bounded rows


def element(group, number, vr, value):
    if len(value) % 2:
        value += b"\0" if vr in (b"OB", b"UI") else b" "
    if vr in (b"OB", b"OW", b"SQ", b"UN", b"UT"):
        return struct.pack("<HH2sHI", group, number, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", group, number, vr, len(value)) + value


def write_hungry(path, z, in_header=False):
    """A slice of the writer's series (20 x 16, RLE) whose one fragment claims 4 GiB: a decoder that
    believed it would ask for that much, so the reader refuses it from the stated length before a
    decoder sees it. in_header: a private element before the pixel data claims the 4 GiB instead."""
    ushort = lambda v: struct.pack("<H", v)  # noqa: E731
    sop = b"1.2.840.10008.5.1.4.1.1.2"
    meta = element(0x0002, 0x0001, b"OB", b"\0\1") + element(0x0002, 0x0002, b"UI", sop)
    meta += element(0x0002, 0x0003, b"UI", b"1.2.826.0.1.3680043.9.7777.99") + element(
        0x0002, 0x0010, b"UI", b"1.2.840.10008.1.2.5"
    )
    meta = element(0x0002, 0x0000, b"UL", struct.pack("<I", len(meta))) + meta
    values = [
        (0x0008, 0x0016, b"UI", sop),
        (0x0008, 0x0018, b"UI", b"1.2.826.0.1.3680043.9.7777.99"),
        (0x0008, 0x0060, b"CS", b"CT"),
        (0x0020, 0x000E, b"UI", WRITER_UID.encode()),
        (0x0020, 0x0032, b"DS", f"0\\0\\{z}".encode()),
        (0x0020, 0x0037, b"DS", b"1\\0\\0\\0\\1\\0"),
        (0x0028, 0x0002, b"US", ushort(1)),
        (0x0028, 0x0004, b"CS", b"MONOCHROME2"),
        (0x0028, 0x0010, b"US", ushort(16)),
        (0x0028, 0x0011, b"US", ushort(20)),
        (0x0028, 0x0030, b"DS", b"0.8\\0.6"),
        (0x0028, 0x0100, b"US", ushort(16)),
        (0x0028, 0x0101, b"US", ushort(16)),
        (0x0028, 0x0102, b"US", ushort(15)),
        (0x0028, 0x0103, b"US", ushort(1)),
    ]
    data = b"".join(element(*value) for value in values)
    pixels = struct.pack("<HH2sHI", 0x7FE0, 0x0010, b"OB", 0, 0xFFFFFFFF)
    pixels += struct.pack("<HHI", 0xFFFE, 0xE000, 0) + struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFF0)
    if in_header:
        pixels = struct.pack("<HH2sHI", 0x0009, 0x1010, b"OB", 0, 0xFFFFFFF0)
    path.write_bytes(b"\0" * 128 + b"DICM" + meta + data + pixels + b"\0" * 64)


# How each program is told what the case asks, and its words in messages.
PROGRAMS = {
    "mpr-reslice": dict(
        list="--list", pick="--series", other=" (--volume K for another)", volume=", --volume K"
    ),
    "mpr-view": dict(list="--list", pick="--series", other="", volume=""),
    "python": dict(
        list="mpr.list_series", pick="series=", other=" (volume= for another)", volume=", volume="
    ),
}


def several(tmp_path, write_series):
    folder = write_series(tmp_path / "several")
    write_series(folder, slices=3, options=["--uid", OTHER_UID, "--name", "other"])
    (folder / "notes.txt").write_text("not an image")
    return folder


def empty(tmp_path, write_series):
    (tmp_path / "empty").mkdir()
    return tmp_path / "empty"


def no_images(tmp_path, write_series):
    (tmp_path / "text").mkdir()
    (tmp_path / "text" / "a.txt").write_text("hello")
    return tmp_path / "text"


def multiframe(tmp_path, write_series):
    options = ["--uid", ENHANCED_UID, "--name", "enhanced", "--multiframe", "2"]
    return write_series(tmp_path / "enhanced", slices=5, spacing=2.0, options=options) / "enhanced.dcm"


def nifti(tmp_path, write_series):
    pytest.importorskip("nibabel")
    from nibabel.testing import data_path

    return os.path.join(data_path, "example4d.nii.gz")


def killer(tmp_path, write_series):
    folder = write_series(tmp_path / "killer")
    write_hungry(folder / "hungry.dcm", 10 + 6 * 2.5)
    return folder


def hungry_header(tmp_path, write_series):
    folder = write_series(tmp_path / "hungry")
    write_hungry(folder / "hungry.dcm", 10 + 6 * 2.5, in_header=True)
    return folder


# name, input, selector, bounded, then the slices read and the lines said, or the refusal; {list},
# {pick}, {other}, {volume} and {input} stand for each program's words.
CASES = [
    ("empty", empty, None, False, None, "no DICOM images in the folder {input} (it is empty)"),
    ("no-images", no_images, None, False, None, "no DICOM images in the folder {input} (1 other files)"),
    (
        "largest",
        several,
        None,
        False,
        (6, [f"series 2 of 2 ({WRITER_UID}, 6 images), the largest; 1 other ({{list}}, {{pick}})"]),
        None,
    ),
    ("selected", several, "1", False, (3, [f"series 1 of 2 ({OTHER_UID}, 3 images)"]), None),
    ("unknown", several, "9", False, None, "there is no series 9: the folder holds 2 (1 to 2)"),
    (
        "multiframe",
        multiframe,
        None,
        False,
        (5, ["enhanced.dcm holds 2 volumes; volume 0 is read{other}"]),
        None,
    ),
    (
        "nifti",
        nifti,
        None,
        False,
        (24, ["volume 0 of 2 (0 to 1{volume})", "the file holds 2 volumes; volume 0 is read{other}"]),
        None,
    ),
    (
        "killer",
        killer,
        None,
        True,
        (6, ["skipped: hungry.dcm: its element (FFFE,E000) says 4294967280 bytes, more than the 64 left in the file"]),
        None,
    ),
    (
        "hungry-header",
        hungry_header,
        None,
        True,
        (6, ["skipped: hungry.dcm: its element (0009,1010) says 4294967280 bytes, more than the 64 left in the file"]),
        None,
    ),
]


def run_tool(path, selector, bounded, tmp_path):
    args = [os.environ["MPR_RESLICE"], str(path), "-o", str(tmp_path / "section.png")]
    args += ["--series", selector] if selector else []
    args += ["--max-memory", str(MEMORY)] if bounded else []
    run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        return None, run.stderr.strip().removeprefix("mpr-reslice: ")
    slices = int(run.stdout.split(" slices of ")[0].rsplit(" ", 1)[1])
    return slices, run.stdout + run.stderr


def run_viewer(path, selector, bounded, tmp_path):
    args = [os.environ["MPR_VIEW"], str(path), "--port", "0"]
    args += ["--series", selector] if selector else []
    args += ["--max-memory", str(MEMORY)] if bounded else []
    viewer = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = []
    for line in viewer.stdout:
        lines.append(line)
        if "serving on" in line:
            viewer.send_signal(signal.SIGTERM)
    _, err = viewer.communicate()
    if not any("serving on" in line for line in lines):
        return None, err.strip().removeprefix("mpr-view: ")
    slices = int(lines[0].rsplit(" x ", 1)[1])
    return slices, "".join(lines) + err


def run_python(path, selector, bounded, tmp_path):
    series = int(selector) if selector else None
    try:
        read = mpr.load_dicom(path, series=series, max_memory=MEMORY if bounded else None)
    except ValueError as error:
        return None, str(error)
    return read.volume.shape[0], "\n".join([read.note, *read.warnings])


RUNNERS = {"mpr-reslice": run_tool, "mpr-view": run_viewer, "python": run_python}


@pytest.mark.parametrize("program", list(PROGRAMS))
@pytest.mark.parametrize(
    "name, make, selector, bounded, read, refusal", CASES, ids=[case[0] for case in CASES]
)
def test_every_program_reads_alike(
    tmp_path, write_series, program, name, make, selector, bounded, read, refusal
):
    if program != "python" and not os.environ.get(f"MPR_{'VIEW' if program == 'mpr-view' else 'RESLICE'}"):
        pytest.skip(f"{program} is not built")
    path = make(tmp_path, write_series)
    words = dict(PROGRAMS[program], input=path)
    peak_before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    slices, said = RUNNERS[program](path, selector, bounded, tmp_path)
    if refusal is not None:
        assert slices is None, said
        assert said == refusal.format(**words)
        return
    assert slices == read[0], said
    for line in read[1]:
        assert line.format(**words) in said, said
    if bounded:
        # No reading process of this case came near the 4 GiB the file asks for (ru_maxrss: KiB).
        if peak_before >= 2**20:
            pytest.skip("an earlier child of this session took a GiB: this case's peak cannot be told")
        assert resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss < 2**20
