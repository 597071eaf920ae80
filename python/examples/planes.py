"""Linked views, a double-oblique plane and a straightened vessel, in patient mm, drawn into one PNG.

    PYTHONPATH=build/release/python /usr/bin/python3 python/examples/planes.py -o planes.png

The volume is the built-in head phantom with a contrast-filled vessel added
that winds in 3-D (a helix, one and a half turns around the head's axis).
Top: the axial, coronal and sagittal views through a point on the vessel,
with the crosshairs where the other two views cut each. Middle: the same
views' axial one turned with the others (30 degrees about the head's axis,
then 25 about the turned left-right axis), a double-oblique plane, and cuts
perpendicular to the vessel. Bottom: the vessel straightened along a
smoothed centreline of 13 points.
"""

import argparse

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import mpr  # noqa: E402

WINDOW = (150.0, 900.0)  # centre, width: bone and contrast
VESSEL_HU = 400
VESSEL_RADIUS = 3.0  # mm


def helix(t):
    """Points (x, y, z) in patient mm of the vessel at parameters t in [0, 1]."""
    turn = 3 * np.pi * t
    return np.stack([22 * np.cos(turn), 5 + 22 * np.sin(turn), -20 + 50 * t], axis=-1)


def with_vessel(series):
    """The series with the vessel drawn into its voxels (through its affine)."""
    volume = series.volume.copy()
    affine = series.affine
    to_voxel = np.linalg.inv(affine)
    k, r, c = np.indices(volume.shape, sparse=True)
    for point in helix(np.linspace(0, 1, 1500)):
        index = to_voxel @ np.append(point, 1)
        # The voxels of a small box around the point; those within the radius.
        low = np.maximum(np.floor(index[:3] - 4).astype(int), 0)
        high = np.minimum(np.ceil(index[:3] + 5).astype(int), volume.shape[::-1])
        box = (slice(low[2], high[2]), slice(low[1], high[1]), slice(low[0], high[0]))
        kk, rr, cc = np.broadcast_arrays(k[box[0], :, :], r[:, box[1], :], c[:, :, box[2]])
        voxels = np.stack([cc, rr, kk, np.ones_like(cc)], axis=-1) @ affine.T
        # Edges a voxel soft, so that the tube is no staircase.
        weight = np.clip(VESSEL_RADIUS + 0.5 - np.linalg.norm(voxels[..., :3] - point, axis=-1), 0, 1)
        part = volume[box]
        part[...] = np.maximum(part, np.round(part + weight * (VESSEL_HU - part)).astype(volume.dtype))
    return volume


def turned(degrees_head, degrees_left):
    """The rotation by degrees_head about +z, then degrees_left about the turned x axis."""
    a, b = np.radians(degrees_head), np.radians(degrees_left)
    about_z = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    about_x = np.array([[1, 0, 0], [0, np.cos(b), -np.sin(b)], [0, np.sin(b), np.cos(b)]])
    return about_z @ about_x


def shown(image):
    centre, width = WINDOW
    return np.clip((image.astype(np.float64) - (centre - width / 2)) / width, 0, 1)


def draw_view(axis, image, view, size, title):
    axis.imshow(shown(image), cmap="gray", vmin=0, vmax=1)
    middle = (size - 1) / 2
    colours = {"axial": "gold", "coronal": "deepskyblue", "sagittal": "lime"}
    for name, line in view.lines.items():
        # The crosshair through the centre along the other view's cut, in pixels.
        du, dv = line.along * size / 2
        axis.plot([middle - du, middle + du], [middle - dv, middle + dv], color=colours[name], lw=0.8)
    axis.set_title(title, fontsize=9)
    axis.set_axis_off()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-o", "--output", default="planes.png")
    parser.add_argument("--size", type=int, default=240, help="pixels a side of each view")
    options = parser.parse_args()

    series = mpr.head_phantom(size=256, slices=150, pixel_mm=0.9, slice_mm=1.2)
    volume = with_vessel(series)
    size, spacing = options.size, 0.9
    geometry = dict(
        pixel_spacing=series.pixel_spacing,
        slice_positions=series.slice_positions,
        origin=series.origin,
        orientation=series.orientation,
        fill=-1000,  # air outside the volume
    )
    point = helix(0.5)
    straight = mpr.orthogonal_views(point)
    oblique = mpr.orthogonal_views(point, rotation=turned(30, 25))

    figure = plt.figure(figsize=(12, 11.5), layout="constrained")
    grid = figure.add_gridspec(3, 3, height_ratios=[1, 1, 0.45])
    for column, view in enumerate(straight):
        image = mpr.plane(volume, view.center, view.axes, (size, size), spacing=spacing, **geometry).image
        draw_view(figure.add_subplot(grid[0, column]), image, view, size, f"{view.name} through the vessel")
    view = oblique.axial
    image = mpr.plane(volume, view.center, view.axes, (size, size), spacing=spacing, **geometry).image
    draw_view(figure.add_subplot(grid[1, 0]), image, view, size, "double-oblique (turned 30 and 25 degrees)")

    centreline = helix(np.linspace(0, 1, 13))
    cpr = mpr.cpr(volume, centreline, 40.0, step=0.5, spacing=0.5, **geometry)
    cuts = mpr.centreline_sections(volume, centreline, cpr.arc[-1] / 3, 30.0, spacing=0.3, **geometry)
    axis = figure.add_subplot(grid[1, 1:])
    axis.imshow(shown(np.concatenate(list(cuts.images), axis=1)), cmap="gray", vmin=0, vmax=1)
    axis.set_title(f"{cuts.images.shape[0]} cuts perpendicular to the vessel, 30 mm a side", fontsize=9)
    axis.set_axis_off()
    # Rows run along the vessel; shown lying down, from left to right.
    axis = figure.add_subplot(grid[2, :])
    axis.imshow(shown(cpr.image.T), cmap="gray", vmin=0, vmax=1)
    axis.set_title(f"the vessel straightened: {cpr.arc[-1]:.0f} mm along it, 40 mm across", fontsize=9)
    axis.set_axis_off()

    figure.savefig(options.output, dpi=80)
    print(f"wrote {options.output}")


if __name__ == "__main__":
    main()
