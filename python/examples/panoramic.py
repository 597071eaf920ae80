"""A panoramic reformat and three cross-sections, drawn into one PNG.

    PYTHONPATH=build/release/python /usr/bin/python3 python/examples/panoramic.py -o panoramic.png

Left: the middle slice with the curve drawn on it, its normals every few
millimetres and the three cuts. Right: the panoramic section along the curve
(a slab, its maximum) and the three cross-sections across the curve. The
volume is the built-in head phantom unless --nifti names a NIfTI file (read
with mpr.load_nifti, or with nibabel where mpr was built without libnifti),
for instance nibabel's bundled anatomical.nii; the curve then follows the
same fractions of the slice.
"""

import argparse
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import mpr  # noqa: E402

# The curve as fractions of the slice's width and height: an arch around the
# front of the head, as a dental panoramic follows the jaw.
ARCH = [(0.22, 0.62), (0.25, 0.32), (0.38, 0.14), (0.50, 0.11), (0.62, 0.14), (0.75, 0.32), (0.78, 0.62)]


def load(nifti):
    if nifti is None:
        phantom = mpr.head_phantom()
        return phantom.volume, phantom.pixel_spacing, phantom.slice_spacing, (300.0, 1600.0), "head phantom"
    if hasattr(mpr, "load_nifti"):
        series = mpr.load_nifti(nifti)
        low, high = np.percentile(series.volume, [1, 99.5])
        window = ((low + high) / 2, high - low)
        return series.volume, series.pixel_spacing, series.slice_spacing, window, os.path.basename(nifti)
    import nibabel as nib

    image = nib.load(nifti)
    data = np.asarray(image.dataobj)
    while data.ndim > 3:
        data = data[..., 0]
    # nibabel's array is [x, y, z]; the reformat wants [slice, row, column].
    volume = np.ascontiguousarray(data.transpose(2, 1, 0)).astype(data.dtype.newbyteorder("="))
    if volume.dtype not in (np.uint8, np.int16, np.uint16, np.float32):
        volume = volume.astype(np.float32)
    zooms = [float(z) for z in image.header.get_zooms()[:3]]
    low, high = np.percentile(volume, [1, 99.5])
    return volume, (zooms[1], zooms[0]), zooms[2], ((low + high) / 2, high - low), os.path.basename(nifti)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--nifti", help="a NIfTI volume instead of the phantom")
    parser.add_argument("-o", "--output", default="panoramic.png")
    parser.add_argument("--slab", type=float, default=6.0, help="slab thickness of the panoramic, mm")
    parser.add_argument("--cut-width", type=float, default=80.0, help="length of each cross-section, mm")
    options = parser.parse_args()

    volume, pixel_spacing, slice_spacing, (centre, width), title = load(options.nifti)
    count, rows, columns = volume.shape
    curve = np.array([(fx * (columns - 1), fy * (rows - 1)) for fx, fy in ARCH])
    # Outside the volume is air, not 0 (which is water in CT numbers).
    geometry = dict(
        pixel_spacing=pixel_spacing, slice_spacing=slice_spacing, smooth=True, rows="last", fill=float(volume.min())
    )

    pano = mpr.section(volume, curve, slab=options.slab, slab_mode="max", **geometry)
    path = mpr.sample_path(curve, pixel_spacing=pixel_spacing, smooth=True)
    # floor(length / every) + 1 = 3 cuts: at both ends and in the middle.
    every = path.arc[-1] / 2 * (1 - 1e-9)
    cuts = mpr.cross_sections(volume, curve, every, options.cut_width, **geometry)

    def shown(image):
        return np.clip((image.astype(np.float64) - (centre - width / 2)) / width, 0, 1)

    figure = plt.figure(figsize=(13, 7.5), layout="constrained")
    grid = figure.add_gridspec(2, 4, width_ratios=[1.6, 1, 1, 1])
    axis = figure.add_subplot(grid[:, 0])
    middle = count // 2
    axis.imshow(shown(volume[middle]), cmap="gray", aspect=pixel_spacing[0] / pixel_spacing[1])
    axis.plot(path.x, path.y, color="orange", lw=1.5, label="curve")
    every_few = slice(None, None, max(1, path.x.size // 24))
    # Normals are unit vectors in mm; drawn 8 mm long, in pixels.
    axis.quiver(
        path.x[every_few],
        path.y[every_few],
        8 * path.normals[every_few, 0] / pixel_spacing[1],
        8 * path.normals[every_few, 1] / pixel_spacing[0],
        angles="xy",
        scale_units="xy",
        scale=1,
        color="deepskyblue",
        width=0.004,
        label="normals",
    )
    for k in range(cuts.x.size):
        axis.plot(cuts.column_x[k], cuts.column_y[k], color="red", lw=1.2)
        axis.annotate(str(k + 1), (cuts.column_x[k, -1], cuts.column_y[k, -1]), color="red")
    axis.set_title(f"{title}: slice {middle + 1} of {count}")
    axis.legend(loc="lower right", fontsize=8)
    axis.set_axis_off()

    step = float(np.diff(pano.arc).mean()) if pano.arc.size > 1 else 1.0
    pitch = float(abs(np.diff(pano.z).mean())) if pano.z.size > 1 else 1.0
    axis = figure.add_subplot(grid[0, 1:])
    axis.imshow(shown(pano.image), cmap="gray", aspect=pitch / step)
    axis.set_title(f"panoramic along the curve: {pano.arc[-1]:.0f} mm, slab {options.slab:g} mm (max)")
    axis.set_xlabel("arc length, columns")
    axis.set_ylabel("rows, head up")
    for k in range(cuts.x.size):
        column = np.searchsorted(pano.arc, cuts.arc[k])
        axis.axvline(min(column, pano.arc.size - 1), color="red", lw=0.8)

    for k in range(cuts.x.size):
        axis = figure.add_subplot(grid[1, 1 + k])
        axis.imshow(shown(cuts.images[k]), cmap="gray", aspect=pitch / step)
        axis.set_title(f"cut {k + 1} at {cuts.arc[k]:.0f} mm, {options.cut_width:g} mm wide")
        axis.set_axis_off()

    figure.savefig(options.output, dpi=90)
    print(f"wrote {options.output}")


if __name__ == "__main__":
    main()
