"""The child side of mpr.load_dicom: python -m mpr._dicom_child FOLDER SCRATCH.

Prints each file's path before reading it, so that the parent can name the
file if GDCM ends this process, and leaves outcome.json (and volume.npy) in
SCRATCH.
"""

import json
import os
import sys

import numpy as np

from . import _series


def _announce(path):
    sys.stdout.write(path + "\n")
    sys.stdout.flush()


def main(folder, scratch):
    try:
        fields = _series.read_series(folder, _announce)
    except ValueError as error:
        outcome = {"error": str(error)}
    else:
        np.save(os.path.join(scratch, "volume.npy"), fields.pop("volume"))
        outcome = fields
    with open(os.path.join(scratch, "outcome.json"), "w", encoding="utf-8") as f:
        json.dump(outcome, f)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
