// mpr-view's three linked views: axial, coronal and sagittal planes through
// one point, in patient mm, with crosshairs that move together and turn the
// three planes into oblique and double-oblique ones. Shares viewer.js's
// helpers (say, postPicture, makeChannel, the orientation letters).
"use strict";

const NAMES = ["axial", "coronal", "sagittal"];
const COLOURS = { axial: "#ef5350", coronal: "#66bb6a", sagittal: "#42a5f5" };

const linked = {
  active: false,
  point: null,          // patient mm
  rotation: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
  planes: null,         // /api/views' answer
  shown: {},            // per view: { geometry, bitmap, center, u, v }
  drag: null,           // { view, kind: "point" | "turn", ... }
  channels: {},
  updates: 0,           // views shown so far (read by the tests)
};

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const add = (a, b, s = 1) => [a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]];

// Rodrigues: the rotation by radians around a unit axis, as rows.
function rotationAbout(axis, radians) {
  const [x, y, z] = axis;
  const c = Math.cos(radians);
  const s = Math.sin(radians);
  const t = 1 - c;
  return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
          [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
          [t * x * z - s * y, t * y * z + s * x, t * z * z + c]];
}

function multiply(a, b) {
  return a.map((row) => [0, 1, 2].map((j) => row[0] * b[0][j] + row[1] * b[1][j] + row[2] * b[2][j]));
}

// Every view as wide and high as the series' largest extent, at most 400
// pixels across, so that all three show the whole series at one scale.
function viewSize() {
  const s = view.series;
  const fov = Math.max(...s.patient_extent, 1);
  const spacing = Math.max(s.finest_step, fov / 400);
  return { columns: Math.round(fov / spacing) + 1, rows: Math.round(fov / spacing) + 1, spacing };
}

function viewSettings(name) {
  const slab = Number($(`${name}-slab`).value);
  return { slab: Number.isFinite(slab) ? slab : $(`${name}-slab`).value, slab_mode: $(`${name}-slab-mode`).value };
}

// The plane of a view: its axes through the point, centred where the
// series' centre falls on it, so that a view stays put as the point moves.
function planeOf(name) {
  const plane = linked.planes[name];
  const centre = view.series.patient_center;
  const offset = dot(add(linked.point, centre, -1), plane.normal);
  return { center: add(centre, plane.normal, offset), u: plane.u, v: plane.v };
}

function makeViewChannel(name) {
  const run = (seq) => {
    const plane = planeOf(name);
    const size = viewSize();
    const body = { center: plane.center, u: plane.u, v: plane.v, columns: size.columns, rows: size.rows,
                   spacing: size.spacing, window: view.window, ...viewSettings(name) };
    return postPicture("/api/plane", body, `plane-${name}`, seq).then((answer) => answer && {
      show() {
        linked.shown[name] = { ...answer, ...plane };
        const canvas = canvasOf(name);
        canvas.width = answer.bitmap.width;
        canvas.height = answer.bitmap.height;
        canvas.getContext("2d").drawImage(answer.bitmap, 0, 0);
        markFresh(name);
        linked.updates++;
        document.body.dataset.linkedUpdates = String(linked.updates);
        drawLinkedOverlay(name);
      },
    });
  };
  run.fail = (error) => markStale(name, error.message);
  return makeChannel(run);
}

function canvasOf(name) { return document.querySelector(`canvas[data-view=${name}]`); }
function overlayOf(name) { return canvasOf(name).parentElement.querySelector(".overlay"); }

async function requestViews() {
  const body = { point: linked.point, rotation: linked.rotation };
  linked.pending = (linked.pending || 0) + 1;
  const seq = linked.viewsSent = (linked.viewsSent || 0) + 1;
  try {
    const response = await fetch("/api/views", { method: "POST", headers: { "Content-Type": "application/json" },
                                                 body: JSON.stringify(body) });
    if (!response.ok) throw new Error(await errorText(response));
    const planes = await response.json();
    // An older answer arriving late would turn the views back.
    if (seq < (linked.viewsShown || 0)) return;
    linked.viewsShown = seq;
    linked.planes = planes;
  } catch (error) {
    for (const name of NAMES) markStale(name, plainError(error));
    return;
  } finally {
    linked.pending--;
  }
  for (const name of NAMES) linked.channels[name].request();
  for (const name of NAMES) drawLinkedOverlay(name);
}

// A view's pixel (column, row) in patient mm, and back.
function patientOf(name, column, row) {
  const shown = linked.shown[name];
  const a = shown.geometry.affine;
  return [0, 1, 2].map((i) => a[i][0] * column + a[i][1] * row + a[i][3]);
}

function pixelOf(name, point) {
  const shown = linked.shown[name];
  const g = shown.geometry;
  const d = add(point, shown.center, -1);
  return [dot(d, shown.u) / g.spacing + (g.width - 1) / 2, dot(d, shown.v) / g.spacing + (g.height - 1) / 2];
}

function eventPixel(name, event) {
  const rect = overlayOf(name).getBoundingClientRect();
  const g = linked.shown[name].geometry;
  return [(event.clientX - rect.left) * g.width / rect.width - 0.5,
          (event.clientY - rect.top) * g.height / rect.height - 0.5];
}

// The crosshair lines of a view, in its pixels: through the point, along
// each other view's cut, out to a radius.
function crossLines(name) {
  const shown = linked.shown[name];
  if (!shown || !linked.planes) return [];
  const g = shown.geometry;
  const centre = pixelOf(name, linked.point);
  const radius = 0.45 * Math.min(g.width, g.height);
  return NAMES.filter((other) => other !== name).map((other) => {
    const cut = linked.planes[name].cuts[other];
    const d = [cut.along_u, cut.along_v];
    return { other, centre, d, ends: [[centre[0] - d[0] * radius, centre[1] - d[1] * radius],
                                      [centre[0] + d[0] * radius, centre[1] + d[1] * radius]] };
  });
}

function drawLinkedOverlay(name) {
  const overlay = overlayOf(name);
  const rect = overlay.getBoundingClientRect();
  const scale = window.devicePixelRatio || 1;
  overlay.width = Math.max(1, Math.round(rect.width * scale));
  overlay.height = Math.max(1, Math.round(rect.height * scale));
  const g = overlay.getContext("2d");
  g.clearRect(0, 0, overlay.width, overlay.height);
  const shown = linked.shown[name];
  if (!shown) return;
  const geometry = shown.geometry;
  const toCanvas = (p) => [(p[0] + 0.5) * overlay.width / geometry.width, (p[1] + 0.5) * overlay.height / geometry.height];
  for (const line of crossLines(name)) {
    const [a, b] = line.ends.map(toCanvas);
    g.beginPath();
    g.moveTo(a[0], a[1]);
    g.lineTo(b[0], b[1]);
    g.strokeStyle = COLOURS[line.other];
    g.lineWidth = 1.5 * scale;
    g.stroke();
    for (const end of [a, b]) {
      g.beginPath();
      g.arc(end[0], end[1], 5 * scale, 0, 2 * Math.PI);
      g.fillStyle = COLOURS[line.other];
      g.fill();
    }
  }
  drawScaleBar(g, overlay.width, overlay.height, geometry.spacing * geometry.width / overlay.width, scale);
  drawMeasurements(name, g, toCanvas);
  setOrientation(name, shown.u, shown.v);
}

function onLinkedDown(name, event) {
  if (!linked.shown[name] || event.button !== 0) return;
  event.preventDefault();
  if (measureTool() !== "none") {
    startMeasurement(name, null, event);
    return;
  }
  const p = eventPixel(name, event);
  const g = linked.shown[name].geometry;
  const grab = 12 * g.width / overlayOf(name).getBoundingClientRect().width;
  for (const line of crossLines(name)) {
    for (const end of line.ends) {
      if (Math.hypot(end[0] - p[0], end[1] - p[1]) <= grab) {
        linked.drag = { view: name, kind: "turn", angle: Math.atan2(p[1] - line.centre[1], p[0] - line.centre[0]),
                        rotation: linked.rotation, normal: linked.planes[name].normal, centre: line.centre };
        return;
      }
    }
  }
  linked.drag = { view: name, kind: "point" };
  movePoint(name, p);
}

function movePoint(name, p) {
  const g = linked.shown[name].geometry;
  const clamped = [Math.min(g.width - 1, Math.max(0, p[0])), Math.min(g.height - 1, Math.max(0, p[1]))];
  linked.point = patientOf(name, clamped[0], clamped[1]);
  requestViews();
}

// Turns the three planes together about the dragged view's normal by the
// angle the line's end was dragged through.
function turnBy(radians) {
  const drag = linked.drag;
  linked.rotation = multiply(rotationAbout(drag.normal, radians), drag.rotation);
  requestViews();
}

function onLinkedMove(event) {
  const drag = linked.drag;
  if (!drag) return;
  const p = eventPixel(drag.view, event);
  if (drag.kind === "point") {
    movePoint(drag.view, p);
  } else {
    turnBy(Math.atan2(p[1] - drag.centre[1], p[0] - drag.centre[0]) - drag.angle);
  }
}

function onLinkedWheel(name, event) {
  if (!linked.planes) return;
  event.preventDefault();
  const step = (event.deltaY > 0 ? 1 : event.deltaY < 0 ? -1 : 0) * view.series.finest_step;
  linked.point = add(linked.point, linked.planes[name].normal, step);
  requestViews();
}

// Turns the crosshair of a view by degrees, as dragging a line's end does
// (for the keyboard and the tests).
function turnView(name, degrees) {
  linked.drag = { view: name, rotation: linked.rotation, normal: linked.planes[name].normal };
  turnBy(degrees * Math.PI / 180);
  linked.drag = null;
}

function startLinked() {
  linked.active = true;
  if (!linked.point) linked.point = view.series.patient_center.slice();
  for (const name of NAMES) {
    if (!linked.channels[name]) {
      linked.channels[name] = makeViewChannel(name);
      const overlay = overlayOf(name);
      overlay.addEventListener("mousedown", (event) => { if (linked.active) onLinkedDown(name, event); });
      overlay.addEventListener("wheel", (event) => { if (linked.active) onLinkedWheel(name, event); }, { passive: false });
      $(`${name}-slab`).addEventListener("change", () => linked.channels[name].request());
      $(`${name}-slab-mode`).addEventListener("change", () => linked.channels[name].request());
    }
  }
  requestViews();
}

// No view waits for a picture (for the tests and the benchmark).
function channelsIdle() {
  return !linked.pending && NAMES.every((n) => linked.channels[n] && linked.channels[n].inFlight === 0 &&
                                              !linked.channels[n].waiting);
}

function resetLinked() {
  linked.rotation = [[1, 0, 0], [0, 1, 0], [0, 0, 1]];
  requestViews();
}

window.addEventListener("mousemove", (event) => { if (linked.active) onLinkedMove(event); });
window.addEventListener("mouseup", () => { linked.drag = null; });
