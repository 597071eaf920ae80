// mpr-view's page: the slice on the left, the section through the drawn path
// on the right, cross-sections below. Every picture comes from the server's
// API; this file only draws and asks.
"use strict";

const $ = (id) => document.getElementById(id);

const view = {
  series: null,
  index: 0,
  window: { center: 40, width: 400 },
  tool: "line",
  path: [],            // slice pixels, [x, y]
  drag: null,          // { kind: "new" | "point" | "window", ... }
  geometry: null,      // of the section shown
  cross: null,         // geometry of the cross-sections shown
  crossImage: null,
  cut: 0,              // the selected cut
  selected: -1,        // the path point last touched, for Delete
  hover: null,         // slice point under the mouse on the section
  updates: 0,          // sections shown so far (read by the browser test)
};

// One line of news or trouble, at the top right.
function say(text, isError) {
  const message = $("message");
  message.textContent = text;
  message.className = isError ? "error" : "";
}

// A failed fetch says only "Failed to fetch": say what it means here.
function plainError(error) {
  if (error instanceof TypeError) return "the viewer's server does not answer: start mpr-view again, then reload";
  return error.message;
}

// A view whose request failed keeps its last good picture, dimmed, with the
// message up until a request of that view succeeds.
const staleViews = new Map();
function markStale(name, message) {
  const canvas = document.querySelector(`canvas[data-view=${name}]`);
  canvas.closest(".stage").classList.add("stale");
  staleViews.set(name, message);
  say(message, true);
}
function markFresh(name) {
  const canvas = document.querySelector(`canvas[data-view=${name}]`);
  canvas.closest(".stage").classList.remove("stale");
  staleViews.delete(name);
  if (staleViews.size === 0) say(notice.text, notice.text !== "");
  else say(staleViews.values().next().value, true);
}

// A problem of the user's input (a curve file, a window entered) stays up
// until that input is given again; pictures arriving meanwhile keep it.
const notice = { text: "" };
function setNotice(text) {
  notice.text = text;
  if (staleViews.size === 0) say(text, text !== "");
}

// The patient direction (LPS) as letters, the strongest first: "L", "AR"…
function lettersOf(d) {
  const names = [["L", "R"], ["P", "A"], ["S", "I"]];
  return [0, 1, 2].filter((i) => Math.abs(d[i]) >= 0.3)
    .sort((i, j) => Math.abs(d[j]) - Math.abs(d[i]))
    .map((i) => (d[i] > 0 ? names[i][0] : names[i][1])).join("");
}

function setLetters(name, letters) {
  const stage = document.querySelector(`canvas[data-view=${name}]`).closest(".stage");
  for (const edge of ["left", "right", "top", "bottom"]) {
    stage.querySelector(`.orientation[data-edge=${edge}]`).textContent = letters[edge] || "";
  }
}

// The letters at a picture's edges: columns grow along u, rows along v.
function setOrientation(name, u, v) {
  const neg = (a) => a.map((x) => -x);
  setLetters(name, { left: lettersOf(neg(u)), right: lettersOf(u), top: lettersOf(neg(v)), bottom: lettersOf(v) });
}

// A bar of a round length near a fifth of the width, bottom left.
function drawScaleBar(g, width, height, mmPerPixel, scale) {
  const target = width * mmPerPixel / 5;
  const steps = [1, 2, 5, 10, 20, 50, 100, 200, 500];
  const mm = steps.reduce((best, s) => (s <= target ? s : best), 1);
  const length = mm / mmPerPixel;
  const x = 10 * scale;
  const y = height - 12 * scale;
  g.strokeStyle = "#fff";
  g.lineWidth = 2 * scale;
  g.beginPath();
  g.moveTo(x, y - 4 * scale); g.lineTo(x, y); g.lineTo(x + length, y); g.lineTo(x + length, y - 4 * scale);
  g.stroke();
  g.fillStyle = "#fff";
  g.font = `${11 * scale}px system-ui, sans-serif`;
  g.fillText(`${mm} mm`, x + length + 4 * scale, y);
}

// Distances, in the view they were drawn on: two points in its pixels and
// the mm a pixel spans there.
const measurements = [];
function measureTool() { return $("measure").value; }

// Starts a distance at the mouse on a view's canvas, in its pixels, each
// spanning mmPerPixel ([across, down]) there; on the three views (null) in
// patient mm, so that it stays where it was drawn as the planes move.
function startMeasurement(name, mmPerPixel, event) {
  const canvas = document.querySelector(`canvas[data-view=${name}]`);
  const overlay = canvas.parentElement.querySelector(".overlay");
  const at = (e) => {
    const rect = overlay.getBoundingClientRect();
    return [(e.clientX - rect.left) * canvas.width / rect.width - 0.5, (e.clientY - rect.top) * canvas.height / rect.height - 0.5];
  };
  const inPatient = mmPerPixel === null;
  const place = (e) => (inPatient ? patientOf(name, ...at(e)) : at(e));
  const m = { view: name, layout: linked.active ? "views" : "curved", inPatient, a: place(event), b: place(event),
              mmPerPixel };
  measurements.push(m);
  const move = (e) => {
    m.b = place(e);
    redrawView(name);
  };
  const up = () => { window.removeEventListener("mousemove", move); window.removeEventListener("mouseup", up); listMeasurements(); };
  window.addEventListener("mousemove", move);
  window.addEventListener("mouseup", up);
  move(event);
}

function lengthOf(m) {
  if (m.inPatient) return Math.hypot(m.b[0] - m.a[0], m.b[1] - m.a[1], m.b[2] - m.a[2]);
  return Math.hypot((m.b[0] - m.a[0]) * m.mmPerPixel[0], (m.b[1] - m.a[1]) * m.mmPerPixel[1]);
}

function listMeasurements() {
  const list = $("measurements");
  list.replaceChildren(...measurements.map((m, i) => {
    const item = document.createElement("li");
    const value = document.createElement("span");
    value.textContent = `${lengthOf(m).toFixed(1)} mm`;
    item.append(value, ` (${m.view})`);
    item.dataset.view = m.view;
    const remove = document.createElement("button");
    remove.type = "button";
    remove.textContent = "delete";
    remove.addEventListener("click", () => { measurements.splice(i, 1); listMeasurements(); redrawView(m.view); });
    item.append(" ", remove);
    return item;
  }));
}

function drawMeasurements(name, g, toCanvas) {
  const layoutNow = linked.active ? "views" : "curved";
  for (const m of measurements.filter((x) => x.view === name && x.layout === layoutNow)) {
    const [a, b] = m.inPatient ? [toCanvas(pixelOf(name, m.a)), toCanvas(pixelOf(name, m.b))]
                               : [toCanvas(m.a), toCanvas(m.b)];
    g.beginPath(); g.moveTo(a[0], a[1]); g.lineTo(b[0], b[1]);
    g.strokeStyle = "#b2ff59"; g.lineWidth = 2; g.stroke();
    g.fillStyle = "#b2ff59";
    g.fillText(`${lengthOf(m).toFixed(1)} mm`, b[0] + 6, b[1]);
  }
}

function redrawView(name) {
  if (name === "axial" && !linked.active) drawOverlay();
  else if (name === "axial" && linked.active) drawLinkedOverlay(name);
  else if (name === "panoramic") drawSectionOverlay();
  else if (name === "cut") drawCut();
  else drawLinkedOverlay(name);
}

async function errorText(response) {
  try {
    const body = await response.json();
    if (body && body.error) return body.error;
  } catch (e) {}
  return "request failed with HTTP status " + response.status;
}

async function post(url, body, asImage) {
  const response = await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" },
                                      body: JSON.stringify(body) });
  if (!response.ok) throw new Error(await errorText(response));
  return asImage ? createImageBitmap(await response.blob()) : response.json();
}

// A page's streams are told apart on the server by a name of this page's
// own, so that two tabs never overtake each other's requests.
const pageName = Math.random().toString(36).slice(2, 10);

// A picture and its geometry, made by one computation: the JSON's length,
// the picture's width and height (4 bytes each, little-endian), the
// geometry's JSON, then the grey pixels. The request is
// numbered within its stream: one overtaken while it waited is answered 409
// at once, and dropped here as any older answer is.
async function postPicture(url, body, stream, number) {
  const response = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Stream": `${pageName}-${stream}`, "X-Request": String(number) },
    body: JSON.stringify(body),
  });
  if (response.status === 409) return null;
  if (!response.ok) throw new Error(await errorText(response));
  const bytes = await response.arrayBuffer();
  const header = new DataView(bytes);
  const [length, width, height] = [0, 4, 8].map((at) => header.getUint32(at, true));
  const geometry = JSON.parse(new TextDecoder().decode(new Uint8Array(bytes, 12, length)));
  const grey = new Uint8Array(bytes, 12 + length, width * height);
  const rgba = new Uint8ClampedArray(width * height * 4);
  const words = new Uint32Array(rgba.buffer);
  // Little-endian RGBA: grey in each colour, opaque.
  for (let i = 0; i < words.length; i++) words[i] = 0xff000000 | (grey[i] * 0x010101);
  const bitmap = await createImageBitmap(new ImageData(rgba, width, height));
  return { geometry, bitmap };
}

// A stream of requests of one kind where the newest wins: an answer older
// than the one on screen is dropped, and at most two are in flight, the
// newest wish waiting for a free place.
function makeChannel(run) {
  const channel = { sent: 0, shown: 0, inFlight: 0, waiting: false };
  channel.request = function () {
    if (channel.inFlight >= 2) { channel.waiting = true; return; }
    const seq = ++channel.sent;
    channel.inFlight++;
    run(seq).then((answer) => {
      if (!answer || seq < channel.shown) return;
      channel.shown = seq;
      answer.show();
    }, (error) => {
      if (seq < channel.shown) return;
      channel.shown = seq;
      run.fail(error);
    }).finally(() => {
      channel.inFlight--;
      if (channel.waiting) { channel.waiting = false; channel.request(); }
    });
  };
  return channel;
}

// Shows a canvas as large as its panel allows, at the aspect ratio of what
// it shows in mm.
function fit(canvas, aspect) {
  const panel = canvas.closest("section");
  const maxWidth = Math.max(100, panel.clientWidth);
  const maxHeight = Math.max(100, window.innerHeight * 0.56);
  const width = Math.min(maxWidth, maxHeight * aspect);
  canvas.style.width = `${Math.round(width)}px`;
  canvas.style.height = `${Math.round(width / aspect)}px`;
  canvas.dataset.aspect = String(aspect);
}

function layout() {
  if (linked.active) { fitViews(); return; }
  const s = view.series;
  if (s) fit($("slice"), (s.width * s.spacing[0]) / (s.height * s.spacing[1]));
  const section = $("section");
  if (section.dataset.aspect) fit(section, Number(section.dataset.aspect));
  drawOverlay();
}

// Canvas pixel i covers slice coordinates [i - 0.5, i + 0.5): pixel centres
// sit on whole numbers, as the API counts them.
function slicePoint(event) {
  const canvas = $("overlay");
  const rect = canvas.getBoundingClientRect();
  const s = view.series;
  return [(event.clientX - rect.left) * s.width / rect.width - 0.5,
          (event.clientY - rect.top) * s.height / rect.height - 0.5];
}

function toOverlay(point) {
  const canvas = $("overlay");
  return [(point[0] + 0.5) * canvas.width / view.series.width,
          (point[1] + 0.5) * canvas.height / view.series.height];
}

function settings() {
  const request = {
    path: view.path,
    mode: $("mode").value,
    sampling: $("sampling").value,
    rows: $("rows").value,
    slab: Number($("slab").value === "" ? NaN : $("slab").value),
    slab_mode: $("slab-mode").value,
    window: view.window,
  };
  // A field left empty or not a number goes as text, so that the server
  // names it rather than the page guessing.
  if (!Number.isFinite(request.slab)) request.slab = $("slab").value;
  return request;
}

function crossSettings() {
  const request = settings();
  request.step = Number($("cross-step").value);
  request.width = Number($("cross-width").value);
  if (!Number.isFinite(request.step)) request.step = $("cross-step").value;
  if (!Number.isFinite(request.width)) request.width = $("cross-width").value;
  return request;
}

function hasPath() {
  if (view.path.length < 2) return false;
  const [a, b] = [view.path[0], view.path[view.path.length - 1]];
  return view.path.length > 2 || a[0] !== b[0] || a[1] !== b[1];
}

const sliceRun = () => {
  const body = { index: view.index, window: view.window };
  return post("/api/slice", body, true).then((bitmap) => ({
    show() {
      const canvas = $("slice");
      canvas.getContext("2d").drawImage(bitmap, 0, 0);
      markFresh("axial");
      drawSectionOverlay();
      $("slice-caption").textContent = `slice ${view.index + 1} of ${view.series.count}` +
        `, ${view.series.slice_positions[view.index].toFixed(2)} mm` +
        ` · window ${Math.round(view.window.center)} / ${Math.round(view.window.width)}`;
    },
  }));
};
sliceRun.fail = (error) => markStale("axial", plainError(error));
const sliceChannel = makeChannel(sliceRun);

const sectionRun = (seq) => {
  const body = settings();
  return postPicture("/api/section/picture", body, "section", seq)
    .then((answer) => answer && (({ bitmap, geometry }) => ({
      show() {
        const canvas = $("section");
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        canvas.getContext("2d").drawImage(bitmap, 0, 0);
        const overlay = $("section-overlay");
        overlay.width = bitmap.width;
        overlay.height = bitmap.height;
        // Rows lie as far apart as columns: the picture has true proportions.
        fit(canvas, (bitmap.width * geometry.column_step) / (bitmap.height * geometry.row_pitch));
        view.geometry = geometry;
        view.updates++;
        canvas.dataset.updates = String(view.updates);
        $("section-caption").textContent = `${geometry.width} x ${geometry.height} px` +
          ` · ${geometry.column_step.toFixed(3)} mm per column, ${geometry.row_pitch.toFixed(3)} mm per row` +
          (geometry.slab > 0 ? ` · ${geometry.slab} mm ${body.slab_mode} slab` : "");
        markFresh("panoramic");
        drawOverlay();
        drawSectionOverlay();
      },
    }))(answer));
};
sectionRun.fail = (error) => markStale("panoramic", plainError(error));
const sectionChannel = makeChannel(sectionRun);

const crossRun = (seq) => {
  const body = crossSettings();
  return postPicture("/api/cross-sections/picture", body, "cross", seq)
    .then((answer) => answer && (({ bitmap, geometry }) => ({
      show() {
        view.cross = geometry;
        view.crossImage = bitmap;
        view.cut = Math.min(view.cut, geometry.count - 1);
        drawStrip();
        drawOverlay();
        drawSectionOverlay();
        markFresh("cut");
      },
    }))(answer));
};
crossRun.fail = (error) => markStale("cut", plainError(error));
const crossChannel = makeChannel(crossRun);

function pathChanged() {
  drawOverlay();
  if (!hasPath()) return;
  sectionChannel.request();
  crossChannel.request();
}

function drawStrip() {
  const strip = $("strip");
  const cross = view.cross;
  const caption = $("cut-caption");
  if (!cross || !view.crossImage) {
    strip.width = 1;
    strip.height = 1;
    caption.textContent = "no cuts";
    return;
  }
  strip.width = view.crossImage.width;
  strip.height = view.crossImage.height;
  const g = strip.getContext("2d");
  g.drawImage(view.crossImage, 0, 0);
  g.strokeStyle = "#ffd54f";
  g.lineWidth = Math.max(1, strip.height / 160);
  g.strokeRect(view.cut * cross.cut_width + 0.5, 0.5, cross.cut_width - 1, strip.height - 1);
  caption.textContent = `cut ${view.cut + 1} of ${cross.count}`;
  strip.dataset.cut = String(view.cut);
  strip.dataset.count = String(cross.count);
  drawCut();
}

// Along the curve, mm, of cut k: the cuts lie one step apart from its start.
function cutPosition(k) { return k * Number($("cross-step").value); }

// The selected cut, enlarged to a readable size, numbered, with its place
// along the curve and which side faces the outside of the curve (buccal).
function drawCut() {
  const canvas = $("cut");
  const cross = view.cross;
  if (!cross || !view.crossImage) {
    canvas.width = 1; canvas.height = 1;
    $("cut-title").textContent = "no cut";
    setLetters("cut", {});
    return;
  }
  // Big enough to read: about as tall as the panoramic is shown.
  const zoom = Math.max(2, Math.ceil(Math.min(480, window.innerHeight * 0.56) / cross.height));
  const resized = canvas.width !== cross.cut_width * zoom || canvas.height !== cross.height * zoom;
  canvas.width = cross.cut_width * zoom;
  canvas.height = cross.height * zoom;
  // The cut panel took its width from the others: fit them again.
  if (resized) requestAnimationFrame(layout);
  const g = canvas.getContext("2d");
  g.imageSmoothingEnabled = true;
  g.drawImage(view.crossImage, view.cut * cross.cut_width, 0, cross.cut_width, cross.height,
              0, 0, canvas.width, canvas.height);
  canvas.dataset.cut = String(view.cut);
  $("cut-title").textContent = `cut ${view.cut + 1} of ${cross.count} · ${cutPosition(view.cut).toFixed(1)} mm along the curve`;
  // The curve's outside: away from the middle of its points.
  const mid = view.path.reduce((a, p) => [a[0] + p[0] / view.path.length, a[1] + p[1] / view.path.length], [0, 0]);
  const cut = cross.cuts[view.cut];
  const outward = (cut.end[0] - cut.center[0]) * (cut.center[0] - mid[0]) + (cut.end[1] - cut.center[1]) * (cut.center[1] - mid[1]);
  const curved = view.path.length > 2;
  const [startSide, endSide] = curved ? (outward > 0 ? ["lingual", "buccal"] : ["buccal", "lingual"]) : ["", ""];
  setLetters("cut", { left: startSide, right: endSide, top: "S", bottom: "I" });
  const overlay = $("cut-overlay");
  const rect = overlay.getBoundingClientRect();
  overlay.width = Math.max(1, Math.round(rect.width));
  overlay.height = Math.max(1, Math.round(rect.height));
  const o = overlay.getContext("2d");
  o.clearRect(0, 0, overlay.width, overlay.height);
  o.fillStyle = "#ffd54f";
  o.font = "bold 14px system-ui, sans-serif";
  o.fillText(String(view.cut + 1), 6, 18);
  drawScaleBar(o, overlay.width, overlay.height, cross.column_step * cross.cut_width / overlay.width, 1);
  const step = [cross.column_step * cross.cut_width / overlay.width, cross.row_pitch * cross.height / overlay.height];
  drawMeasurements("cut", o, (p) => [(p[0] + 0.5) * overlay.width / canvas.width, (p[1] + 0.5) * overlay.height / canvas.height], step);
}

// The panoramic's overlay: its ends' letters, the cuts' places, a scale.
function drawSectionOverlay() {
  const overlay = $("section-overlay");
  const geometry = view.geometry;
  const rect = overlay.getBoundingClientRect();
  overlay.width = Math.max(1, Math.round(rect.width));
  overlay.height = Math.max(1, Math.round(rect.height));
  const g = overlay.getContext("2d");
  g.clearRect(0, 0, overlay.width, overlay.height);
  if (!geometry || !hasPath()) { setLetters("panoramic", {}); return; }
  const s = view.series;
  const toPatient = (p) => [0, 1, 2].map((i) => p[0] * s.spacing[0] * s.row_direction[i] + p[1] * s.spacing[1] * s.column_direction[i]);
  const first = toPatient(geometry.columns[0]);
  const last = toPatient(geometry.columns[geometry.columns.length - 1]);
  const away = [0, 1, 2].map((i) => first[i] - last[i]);
  const headUp = $("rows").value === "head-up";
  setLetters("panoramic", { left: lettersOf(away).slice(0, 1), right: lettersOf(away.map((x) => -x)).slice(0, 1),
                            top: headUp ? "S" : "", bottom: headUp ? "I" : "" });
  const perColumn = overlay.width / geometry.width;
  if (view.cross) {
    const step = Number($("cross-step").value) / geometry.column_step;
    view.cross.cuts.forEach((cut, k) => {
      const x = (k * step + 0.5) * perColumn;
      g.strokeStyle = k === view.cut ? "#ffd54f" : "rgba(255, 213, 79, 0.35)";
      g.lineWidth = k === view.cut ? 2 : 1;
      g.beginPath(); g.moveTo(x, 0); g.lineTo(x, overlay.height); g.stroke();
      if (k === view.cut) { g.fillStyle = "#ffd54f"; g.fillText(String(k + 1), x + 3, 12); }
    });
  }
  // The slice shown on the left, as a level across the panoramic.
  const level = view.series.slice_positions[view.index];
  const span = geometry.bottom_position - geometry.top_position;
  if (span !== 0) {
    const y = ((level - geometry.top_position) / span * (geometry.height - 1) + 0.5) * overlay.height / geometry.height;
    g.setLineDash([6, 4]);
    g.strokeStyle = "rgba(118, 255, 3, 0.8)";
    g.lineWidth = 1;
    g.beginPath(); g.moveTo(0, y); g.lineTo(overlay.width, y); g.stroke();
    g.setLineDash([]);
    g.fillStyle = "rgba(118, 255, 3, 0.9)";
    g.fillText(`slice ${view.index + 1}`, overlay.width - 60, y - 3);
  }
  drawScaleBar(g, overlay.width, overlay.height, geometry.column_step * geometry.width / overlay.width, 1);
  const step = [geometry.column_step * geometry.width / overlay.width * overlay.width / geometry.width, geometry.row_pitch];
  drawMeasurements("panoramic", g, (p) => [(p[0] + 0.5) * perColumn, (p[1] + 0.5) * overlay.height / geometry.height], step);
}

function line(g, points, color, width) {
  if (points.length < 2) return;
  g.beginPath();
  points.forEach((p, i) => {
    const [x, y] = toOverlay(p);
    if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
  });
  g.strokeStyle = color;
  g.lineWidth = width;
  g.stroke();
}

// A point half a slab away across the path, from a normal given in mm.
function offset(point, normal, mm) {
  return [point[0] + normal[0] * mm / view.series.spacing[0], point[1] + normal[1] * mm / view.series.spacing[1]];
}

function drawOverlay() {
  if (linked.active) return;
  const canvas = $("overlay");
  const rect = canvas.getBoundingClientRect();
  const scale = window.devicePixelRatio || 1;
  canvas.width = Math.max(1, Math.round(rect.width * scale));
  canvas.height = Math.max(1, Math.round(rect.height * scale));
  const g = canvas.getContext("2d");
  g.clearRect(0, 0, canvas.width, canvas.height);
  const geometry = view.geometry;
  if (geometry && hasPath()) {
    const columns = geometry.columns;
    const half = geometry.slab / 2;
    if (half > 0) {
      const left = columns.map((p, i) => offset(p, geometry.normals[i], half));
      const right = columns.map((p, i) => offset(p, geometry.normals[i], -half));
      g.beginPath();
      left.concat(right.slice().reverse()).forEach((p, i) => {
        const [x, y] = toOverlay(p);
        if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
      });
      g.closePath();
      g.fillStyle = "rgba(79, 195, 247, 0.3)";
      g.fill();
      line(g, left, "rgba(79, 195, 247, 0.9)", scale);
      line(g, right, "rgba(79, 195, 247, 0.9)", scale);
    }
    // Normals every so many columns, a little longer than the slab is
    // thick, so that the sampling direction shows without hiding the slice.
    const every = Math.max(1, Math.round(columns.length / 16));
    const length = half + 5 * Math.min(view.series.spacing[0], view.series.spacing[1]);
    for (let i = 0; i < columns.length; i += every) {
      line(g, [offset(columns[i], geometry.normals[i], -length), offset(columns[i], geometry.normals[i], length)],
           "rgba(79, 195, 247, 0.7)", scale);
    }
    line(g, columns, "#4fc3f7", 1.5 * scale);
  }
  if (view.cross && hasPath()) {
    view.cross.cuts.forEach((cut, i) => {
      if (i !== view.cut) line(g, [cut.start, cut.end], "rgba(255, 213, 79, 0.22)", scale);
    });
    const cut = view.cross.cuts[view.cut];
    if (cut) line(g, [cut.start, cut.end], "#ffd54f", 2.5 * scale);
  }
  line(g, view.path, "rgba(255, 255, 255, 0.5)", scale);
  for (const [i, p] of view.path.entries()) {
    const [x, y] = toOverlay(p);
    g.beginPath();
    g.arc(x, y, (i === view.selected ? 6 : 4) * scale, 0, 2 * Math.PI);
    g.fillStyle = "#ff7043";
    g.fill();
  }
  const s = view.series;
  setOrientation("axial", s.row_direction, s.column_direction);
  drawScaleBar(g, canvas.width, canvas.height, s.spacing[0] * s.width / canvas.width, scale);
  drawMeasurements("axial", g, toOverlay);
  if (view.hover) {
    const [x, y] = toOverlay(view.hover);
    g.beginPath();
    g.arc(x, y, 7 * scale, 0, 2 * Math.PI);
    g.strokeStyle = "#76ff03";
    g.lineWidth = 2 * scale;
    g.stroke();
  }
}

// The path's point within a few screen pixels of the mouse, or -1.
function pointNear(event) {
  const canvas = $("overlay");
  const rect = canvas.getBoundingClientRect();
  const perPixel = rect.width / view.series.width;
  const p = slicePoint(event);
  let best = -1;
  let bestDistance = 8 / perPixel;
  view.path.forEach((q, i) => {
    const d = Math.hypot(q[0] - p[0], q[1] - p[1]);
    if (d <= bestDistance) { best = i; bestDistance = d; }
  });
  return best;
}

function round2(p) { return [Math.round(p[0] * 100) / 100, Math.round(p[1] * 100) / 100]; }

function onMouseDown(event) {
  event.preventDefault();
  if (linked.active) return;
  if (event.button === 0 && measureTool() !== "none") {
    startMeasurement("axial", view.series.spacing, event);
    return;
  }
  if (event.button === 2) {
    view.drag = { kind: "window", x: event.clientX, y: event.clientY, start: { ...view.window } };
    return;
  }
  if (event.button !== 0) return;
  const near = pointNear(event);
  remember();
  setNotice("");
  if (near >= 0) {
    view.drag = { kind: "point", index: near };
    view.selected = near;
    drawOverlay();
    return;
  }
  const p = clampToSlice(round2(slicePoint(event)));
  const segment = view.tool === "curve" ? segmentNear(event) : -1;
  if (segment >= 0) {
    // A click on the curve between two points puts a point there.
    view.path.splice(segment + 1, 0, p);
    view.drag = { kind: "point", index: segment + 1 };
    view.selected = segment + 1;
  } else if (view.tool === "line") {
    view.path = [p, p];
    view.drag = { kind: "point", index: 1 };
    view.selected = 1;
  } else {
    view.path.push(p);
    view.selected = view.path.length - 1;
  }
  view.geometry = hasPath() ? view.geometry : null;
  pathChanged();
}

function clampToSlice(p) {
  return [Math.min(view.series.width - 1, Math.max(0, p[0])), Math.min(view.series.height - 1, Math.max(0, p[1]))];
}

// The path's segment (its first point's index) within a few screen pixels
// of the mouse, or -1.
function segmentNear(event) {
  const rect = $("overlay").getBoundingClientRect();
  const perPixel = rect.width / view.series.width;
  const p = slicePoint(event);
  let best = -1;
  let bestDistance = 6 / perPixel;
  for (let i = 0; i + 1 < view.path.length; i++) {
    const [a, b] = [view.path[i], view.path[i + 1]];
    const d = [b[0] - a[0], b[1] - a[1]];
    const length2 = d[0] * d[0] + d[1] * d[1];
    const t = length2 > 0 ? Math.min(1, Math.max(0, ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1]) / length2)) : 0;
    const distance = Math.hypot(a[0] + t * d[0] - p[0], a[1] + t * d[1] - p[1]);
    if (distance <= bestDistance) { best = i; bestDistance = distance; }
  }
  return best;
}

// Undo and redo: the paths before each change.
const history = { undo: [], redo: [] };
function remember() {
  history.undo.push(JSON.stringify(view.path));
  if (history.undo.length > 200) history.undo.shift();
  history.redo = [];
}

function restore(from, to) {
  if (from.length === 0) return;
  to.push(JSON.stringify(view.path));
  view.path = JSON.parse(from.pop());
  view.selected = -1;
  showPath();
}

// The path as it now is: its pictures, or none without a path.
function showPath() {
  if (hasPath()) { pathChanged(); return; }
  view.geometry = null;
  view.cross = null;
  view.crossImage = null;
  for (const id of ["section", "strip"]) { const c = $(id); c.width = 1; c.height = 1; }
  drawStrip();
  drawOverlay();
  drawSectionOverlay();
}

function deleteSelected() {
  if (!(view.selected >= 0 && view.selected < view.path.length)) return;
  remember();
  view.path.splice(view.selected, 1);
  view.selected = -1;
  showPath();
}

function saveCurve() {
  const text = JSON.stringify({ path: view.path, tool: view.tool, mode: $("mode").value }, null, 1);
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  link.download = "curve.json";
  link.click();
  URL.revokeObjectURL(link.href);
}

// A curve saved before: its points kept on the slice; anything else is
// refused with a message, the path left as it was.
function loadCurve(text) {
  let saved;
  try { saved = JSON.parse(text); } catch (e) { setNotice("curve file: not JSON"); return false; }
  const path = saved && saved.path;
  if (!Array.isArray(path) || !path.every((p) => Array.isArray(p) && p.length === 2 && p.every(Number.isFinite))) {
    setNotice("curve file: needs a path of [x, y] points");
    return false;
  }
  setNotice("");
  remember();
  view.path = path.map(clampToSlice);
  if (saved.mode === "smooth" || saved.mode === "straight") $("mode").value = saved.mode;
  if (saved.tool === "line" || saved.tool === "curve") {
    view.tool = saved.tool;
    document.querySelector(`input[name=tool][value=${saved.tool}]`).checked = true;
  }
  showPath();
  return true;
}

function onMouseMove(event) {
  if (linked.active) return;
  const drag = view.drag;
  if (!drag) return;
  if (drag.kind === "window") {
    // A pixel of movement is a thousandth of the series' own window width,
    // at least one unit, so that a CT and an MR respond alike.
    const unit = Math.max(1, view.series.window.width / 1000) * 2;
    $("window-preset").value = "";
    setWindow({
      center: drag.start.center - (event.clientY - drag.y) * unit,
      width: Math.max(1, drag.start.width + (event.clientX - drag.x) * unit),
    });
    return;
  }
  // A dragged point stays on the slice, where it can be grabbed again.
  const p = slicePoint(event);
  view.path[drag.index] = round2([Math.min(view.series.width - 1, Math.max(0, p[0])),
                                  Math.min(view.series.height - 1, Math.max(0, p[1]))]);
  pathChanged();
}

function onMouseUp() {
  view.drag = null;
}

function onWheel(event) {
  if (linked.active) return;
  event.preventDefault();
  const step = event.deltaY > 0 ? 1 : event.deltaY < 0 ? -1 : 0;
  const index = Math.min(view.series.count - 1, Math.max(0, view.index + step));
  if (index === view.index) return;
  view.index = index;
  sliceChannel.request();
}

function onSectionHover(event) {
  const geometry = view.geometry;
  if (!geometry) return;
  const rect = $("section").getBoundingClientRect();
  const column = Math.floor((event.clientX - rect.left) * geometry.width / rect.width);
  const row = Math.floor((event.clientY - rect.top) * geometry.height / rect.height);
  if (column < 0 || column >= geometry.columns.length || row < 0 || row >= geometry.height) return;
  view.hover = geometry.columns[column];
  const t = geometry.height > 1 ? row / (geometry.height - 1) : 0;
  const position = geometry.top_position + (geometry.bottom_position - geometry.top_position) * t;
  $("section-caption").textContent = `column ${column}, row ${row}: slice point ` +
    `(${view.hover[0].toFixed(1)}, ${view.hover[1].toFixed(1)}), ${position.toFixed(2)} mm along the stack`;
  drawOverlay();
}

function selectCut(cut) {
  if (!view.cross) return;
  view.cut = Math.min(view.cross.count - 1, Math.max(0, cut));
  drawStrip();
  drawOverlay();
  drawSectionOverlay();
}

// The patient point (mm) of slice pixel (x, y) of the slice shown.
function slicePatient(p) {
  const s = view.series;
  const along = s.slice_positions[view.index] - s.slice_positions[0];
  return [0, 1, 2].map((i) => s.patient_origin[i] + p[0] * s.spacing[0] * s.row_direction[i] +
                              p[1] * s.spacing[1] * s.column_direction[i] + along * s.slice_normal[i]);
}

// The hover readout: where the mouse is in patient mm and the value there,
// asked of the server at most one at a time, the newest place winning.
const hoverAsk = { busy: false, next: null };
function readHover(point) {
  hoverAsk.next = point;
  if (hoverAsk.busy) return;
  const ask = hoverAsk.next;
  hoverAsk.next = null;
  hoverAsk.busy = true;
  fetch("/api/value", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ point: ask }) })
    .then((response) => (response.ok ? response.json() : null))
    .then((answer) => {
      const where = `(${ask.map((x) => x.toFixed(1)).join(", ")}) mm`;
      const value = answer && answer.inside ? ` · ${answer.value.toFixed(0)}${answer.unit ? " " + answer.unit : ""}` : " · off the series";
      $("readout").textContent = where + value;
    }, () => {})
    .finally(() => { hoverAsk.busy = false; if (hoverAsk.next) readHover(hoverAsk.next); });
}

// Zoom and pan on every view: the picture and its overlay are scaled and
// moved together inside their stage, which clips them and keeps the
// orientation letters at its edges. Every mouse position is read from the
// overlay's box as shown, so drawing and measuring hold at any zoom.
function enableZoom(stage) {
  const box = document.createElement("div");
  box.className = "zoom";
  for (const canvas of [...stage.querySelectorAll("canvas")]) box.append(canvas);
  stage.prepend(box);
  const state = { scale: 1, x: 0, y: 0 };
  const apply = () => { box.style.transform = `translate(${state.x}px, ${state.y}px) scale(${state.scale})`; };
  stage.addEventListener("wheel", (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    event.stopPropagation();
    const rect = stage.getBoundingClientRect();
    const [mx, my] = [event.clientX - rect.left, event.clientY - rect.top];
    const factor = event.deltaY < 0 ? 1.25 : 0.8;
    const scale = Math.min(16, Math.max(1, state.scale * factor));
    // The point under the mouse stays under it.
    state.x = mx - (mx - state.x) * scale / state.scale;
    state.y = my - (my - state.y) * scale / state.scale;
    state.scale = scale;
    if (scale === 1) { state.x = 0; state.y = 0; }
    apply();
    stage.dataset.zoom = String(scale);
  }, { capture: true, passive: false });
  stage.addEventListener("mousedown", (event) => {
    if (!(event.button === 1 || (event.button === 0 && event.shiftKey))) return;
    event.preventDefault();
    event.stopPropagation();
    const start = { x: event.clientX - state.x, y: event.clientY - state.y };
    const move = (e) => { state.x = e.clientX - start.x; state.y = e.clientY - start.y; apply(); };
    const up = () => { window.removeEventListener("mousemove", move); window.removeEventListener("mouseup", up); };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  }, { capture: true });
  stage.resetZoom = () => { state.scale = 1; state.x = 0; state.y = 0; apply(); stage.dataset.zoom = "1"; };
}

// Window presets in HU (centre, width), as CT reading rooms use them.
const WINDOW_PRESETS = {
  bone: { center: 500, width: 2000 },
  soft: { center: 40, width: 400 },
  lung: { center: -600, width: 1500 },
  brain: { center: 40, width: 80 },
};

function setWindow(window) {
  view.window = { center: window.center, width: Math.max(1, window.width) };
  $("window-center").value = String(Math.round(view.window.center));
  $("window-width").value = String(Math.round(view.window.width));
  redrawAll();
}

// Every picture again, in the window now set.
function redrawAll() {
  if (linked.active) {
    for (const n of NAMES) linked.channels[n].request();
    return;
  }
  sliceChannel.request();
  if (hasPath()) { sectionChannel.request(); crossChannel.request(); }
}

// The curved layout: the slice with the curve, the panoramic and the cuts;
// the three-view layout: the axial, coronal and sagittal planes.
function setLayout(name) {
  const views = name === "views";
  document.body.dataset.layout = name;
  $("section-panel").hidden = views;
  $("cut-panel").hidden = views;
  $("coronal-panel").hidden = !views;
  $("sagittal-panel").hidden = !views;
  $("axial-settings").hidden = !views;
  $("controls").hidden = views;
  $("strip-box").hidden = views;
  document.querySelector("main").classList.toggle("views", views);
  if (views) {
    for (const n of ["coronal", "sagittal"]) {
      const size = viewSize();
      const c = canvasOf(n);
      c.width = size.columns; c.height = size.rows;
    }
    fitViews();
    startLinked();
  } else {
    linked.active = false;
    const slice = $("slice");
    slice.width = view.series.width;
    slice.height = view.series.height;
    layout();
    sliceChannel.request();
  }
}

// In the three-view layout every view is square, a third of the width.
function fitViews() {
  for (const n of NAMES) {
    const c = canvasOf(n);
    const side = Math.max(100, Math.min(window.innerWidth / 3 - 20, window.innerHeight * 0.7));
    c.style.width = `${Math.round(side)}px`;
    c.style.height = `${Math.round(side)}px`;
  }
}

// The other series of the input, as the reader lists them; opening one
// starts the page afresh on it.
async function listArchive() {
  let list;
  try {
    const response = await fetch("/api/archive");
    if (!response.ok) return;
    list = (await response.json()).series;
  } catch (error) {
    return;
  }
  const select = $("archive");
  select.hidden = list.length < 2;
  for (const entry of list) {
    const option = document.createElement("option");
    option.value = String(entry.number);
    option.textContent = entry.line;
    select.append(option);
  }
  select.addEventListener("change", async () => {
    if (!select.value) return;
    say(`opening series ${select.value}…`, false);
    try {
      const response = await fetch("/api/archive/open", { method: "POST", headers: { "Content-Type": "application/json" },
                                                          body: JSON.stringify({ number: Number(select.value) }) });
      if (!response.ok) throw new Error(await errorText(response));
      location.reload();
    } catch (error) {
      say(plainError(error), true);
      select.value = "";
    }
  });
}

async function start() {
  let series;
  try {
    const response = await fetch("/api/series");
    if (!response.ok) throw new Error(await errorText(response));
    series = await response.json();
  } catch (error) {
    say(plainError(error), true);
    return;
  }
  view.series = series;
  listArchive();
  for (const stage of document.querySelectorAll(".stage")) enableZoom(stage);
  view.window = { ...series.window };
  $("window-center").value = String(Math.round(view.window.center));
  $("window-width").value = String(Math.round(view.window.width));
  view.index = Math.floor(series.count / 2);
  $("source").textContent = `${series.source} · ${series.width} x ${series.height} x ${series.count}` +
    ` · ${series.spacing[0]} x ${series.spacing[1]} mm`;
  const slice = $("slice");
  slice.width = series.width;
  slice.height = series.height;
  layout();

  const overlay = $("overlay");
  overlay.addEventListener("mousedown", onMouseDown);
  window.addEventListener("mousemove", onMouseMove);
  window.addEventListener("mouseup", onMouseUp);
  overlay.addEventListener("wheel", onWheel, { passive: false });
  overlay.addEventListener("contextmenu", (event) => event.preventDefault());
  $("section-overlay").addEventListener("mousemove", onSectionHover);
  overlay.addEventListener("mousemove", (event) => {
    if (linked.active) {
      if (linked.shown.axial) readHover(patientOf("axial", ...eventPixel("axial", event)));
    } else {
      readHover(slicePatient(slicePoint(event)));
    }
  });
  for (const n of ["coronal", "sagittal"]) {
    overlayOf(n).addEventListener("mousemove", (event) => {
      if (linked.active && linked.shown[n]) readHover(patientOf(n, ...eventPixel(n, event)));
    });
  }
  $("section-overlay").addEventListener("mouseleave", () => { view.hover = null; drawOverlay(); });
  $("strip").addEventListener("click", (event) => {
    if (!view.cross) return;
    const rect = $("strip").getBoundingClientRect();
    selectCut(Math.floor((event.clientX - rect.left) * view.cross.count / rect.width));
  });
  $("cut-prev").addEventListener("click", () => selectCut(view.cut - 1));
  $("cut-next").addEventListener("click", () => selectCut(view.cut + 1));
  $("clear").addEventListener("click", () => {
    remember();
    view.path = [];
    showPath();
  });
  // The path stays when the tool changes: a line becomes a curve's first two points.
  for (const radio of document.querySelectorAll("input[name=tool]")) {
    radio.addEventListener("change", () => { view.tool = radio.value; });
  }
  $("save-curve").addEventListener("click", saveCurve);
  $("load-curve").addEventListener("change", async () => {
    const file = $("load-curve").files[0];
    if (file) loadCurve(await file.text());
    $("load-curve").value = "";
  });
  for (const id of ["mode", "sampling", "rows", "slab", "slab-mode", "cross-step", "cross-width"]) {
    $(id).addEventListener("change", () => { if (hasPath()) { sectionChannel.request(); crossChannel.request(); } });
  }
  $("controls").addEventListener("submit", (event) => event.preventDefault());
  window.addEventListener("resize", () => { layout(); if (linked.active) for (const n of NAMES) drawLinkedOverlay(n); drawCut(); drawSectionOverlay(); });
  for (const radio of document.querySelectorAll("input[name=layout]")) {
    radio.addEventListener("change", () => setLayout(radio.value));
  }
  $("reset-turn").addEventListener("click", () => resetLinked());
  $("window-preset").addEventListener("change", () => {
    const preset = WINDOW_PRESETS[$("window-preset").value];
    if (preset) setWindow(preset);
    else if ($("window-preset").value === "series") setWindow(view.series.window);
  });
  for (const id of ["window-center", "window-width"]) {
    $(id).addEventListener("change", () => {
      const center = Number($("window-center").value);
      const width = Number($("window-width").value);
      if (!Number.isFinite(center) || !Number.isFinite(width) || width < 1) {
        setNotice("window: give a centre and a width of at least 1 (HU)");
        return;
      }
      setNotice("");
      $("window-preset").value = "";
      setWindow({ center, width });
    });
  }
  $("help-close").addEventListener("click", () => { $("help").hidden = true; });
  window.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    if (event.key === "?" || event.key === "h") { $("help").hidden = !$("help").hidden; return; }
    if (event.key === "Escape") { $("help").hidden = true; setNotice(""); return; }
    if (event.key === "0") { for (const stage of document.querySelectorAll(".stage")) stage.resetZoom(); return; }
    if (!linked.active && (event.key === "Delete" || event.key === "Backspace")) { deleteSelected(); event.preventDefault(); return; }
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "z") {
      if (event.shiftKey) restore(history.redo, history.undo); else restore(history.undo, history.redo);
      event.preventDefault();
      return;
    }
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "y") { restore(history.redo, history.undo); event.preventDefault(); return; }
    const presetKeys = { 1: "bone", 2: "soft", 3: "lung", 4: "brain" };
    if (presetKeys[event.key]) { $("window-preset").value = presetKeys[event.key]; setWindow(WINDOW_PRESETS[presetKeys[event.key]]); return; }
    if (event.key === "ArrowRight" || event.key === "ArrowDown") { selectCut(view.cut + 1); event.preventDefault(); }
    if (event.key === "ArrowLeft" || event.key === "ArrowUp") { selectCut(view.cut - 1); event.preventDefault(); }
  });
  $("section-overlay").addEventListener("mousedown", (event) => {
    if (measureTool() === "none" || !view.geometry || event.button !== 0) return;
    event.preventDefault();
    const g = view.geometry;
    // Across, mm along the surface the panoramic unrolls; down, mm along the stack.
    startMeasurement("panoramic", [g.column_step, g.row_pitch], event);
  });
  $("cut-overlay").addEventListener("mousedown", (event) => {
    if (measureTool() === "none" || !view.cross || event.button !== 0) return;
    event.preventDefault();
    const c = $("cut");
    const zoom = c.width / view.cross.cut_width;
    startMeasurement("cut", [view.cross.column_step / zoom, view.cross.row_pitch / zoom], event);
  });
  sliceChannel.request();
  drawOverlay();
  say("ready", false);
  document.body.dataset.ready = "1";
}

start();
