"""The examples run and write what they promise."""

import os
import subprocess
import sys

import matplotlib.image
import pytest

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "examples")


@pytest.mark.parametrize("nifti", [None, "anatomical.nii"])
def test_panoramic_writes_one_picture(tmp_path, nifti):
    from nibabel.testing import data_path

    output = tmp_path / "panoramic.png"
    args = [sys.executable, os.path.join(EXAMPLES, "panoramic.py"), "-o", str(output)]
    if nifti:
        args += ["--nifti", os.path.join(data_path, nifti)]
    subprocess.run(args, check=True, capture_output=True)
    picture = matplotlib.image.imread(output)
    assert picture.shape[0] > 300 and picture.shape[1] > 600
    assert picture[..., :3].std() > 0.05  # not a blank canvas


def test_planes_writes_one_picture(tmp_path):
    output = tmp_path / "planes.png"
    subprocess.run([sys.executable, os.path.join(EXAMPLES, "planes.py"), "-o", str(output)], check=True)
    picture = matplotlib.image.imread(output)
    assert picture.shape[0] > 600 and picture.shape[1] > 600
    assert picture[..., :3].std() > 0.05  # not a blank canvas
