"""The child side of mpr.load_dicom and mpr.list_series: python -m mpr._dicom_child REQUEST SCRATCH.

REQUEST is JSON: {"call": "read_series" or "list_series", "folder": ..., "arguments": {...}}. Prints each
file's path before reading it, so that the parent can name the file if GDCM ends this process, and leaves
outcome.json (and, for a series, volume.npy) in SCRATCH.
"""

import json
import os
import sys

import numpy as np

from . import _series


def _announce(path):
    sys.stdout.write(path + "\n")
    sys.stdout.flush()


def main(request, scratch):
    request = json.loads(request)
    call = {"read_series": _series.read_series, "list_series": _series.list_series}[request["call"]]
    try:
        fields = call(request["folder"], on_file=_announce, **request["arguments"])
    except ValueError as error:
        outcome = {"error": str(error)}
    else:
        if "volume" in fields:
            np.save(os.path.join(scratch, "volume.npy"), fields.pop("volume"))
        outcome = fields
    with open(os.path.join(scratch, "outcome.json"), "w", encoding="utf-8") as f:
        json.dump(outcome, f)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
