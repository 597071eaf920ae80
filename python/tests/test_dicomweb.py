"""Reading by DICOMweb: series stored in a real PACS (Orthanc with its DICOMweb plugin, started for
these tests on a loopback port) read back by mpr-reslice, mpr-view and mpr.load_dicomweb; and
hostile answers from a small fake server, each refused with exit 2, nothing written and nothing left
in the temporary folder."""

import json
import os
import resource
import signal
import socket
import socketserver
import subprocess
import threading
import time
import urllib.request

import numpy as np
import pytest

import mpr
from mpr import _build

pytestmark = pytest.mark.skipif(not _build.HAVE_DICOM, reason="built without GDCM")

ORTHANC = "/usr/sbin/Orthanc"
DICOMWEB_PLUGIN = "/usr/share/orthanc/plugins/libOrthancDicomWeb.so"
CT_UID = "1.2.826.0.1.3680043.9.7777.41"
MR_UID = "1.2.826.0.1.3680043.9.7777.42"
PATIENT = "DOE^JANE"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ramp(slices, columns, rows, offset=0):
    """write_series' stored values: x + 2 y + 3 k - 50."""
    k, y, x = np.meshgrid(np.arange(slices), np.arange(rows), np.arange(columns), indexing="ij")
    return x + 2 * y + 3 * k - 50 + offset


@pytest.fixture(scope="module")
def orthanc(tmp_path_factory):
    """An Orthanc of its own: loopback only, no DICOM server, no authentication, its storage in a
    temporary folder; stopped whatever the tests do. Yields its HTTP root."""
    if not (os.path.exists(ORTHANC) and os.path.exists(DICOMWEB_PLUGIN)):
        pytest.skip("Orthanc or its DICOMweb plugin is not installed (Debian: orthanc orthanc-dicomweb)")
    home = tmp_path_factory.mktemp("orthanc")
    port = free_port()
    config = {
        "Name": "mpr-tests",
        "StorageDirectory": str(home / "storage"),
        "IndexDirectory": str(home / "storage"),
        "HttpPort": port,
        "HttpBindAddress": "127.0.0.1",
        "RemoteAccessAllowed": False,
        "AuthenticationEnabled": False,
        "DicomServerEnabled": False,
        "DicomPort": free_port(),
        "Plugins": [DICOMWEB_PLUGIN],
        "DicomWeb": {"Enable": True, "Root": "/dicom-web/"},
    }
    (home / "orthanc.json").write_text(json.dumps(config))
    log = open(home / "orthanc.log", "wb")
    server = subprocess.Popen([ORTHANC, str(home / "orthanc.json")], stdout=log, stderr=subprocess.STDOUT)
    root = f"http://127.0.0.1:{port}"
    try:
        for _ in range(200):
            if server.poll() is not None:
                pytest.fail(f"Orthanc ended at start: {(home / 'orthanc.log').read_text()[-2000:]}")
            try:
                with urllib.request.urlopen(root + "/system", timeout=1):
                    break
            except OSError:
                time.sleep(0.05)
        else:
            pytest.fail("Orthanc did not answer within 10 s")
        yield root
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        log.close()


@pytest.fixture(scope="module")
def stored(orthanc, tmp_path_factory):
    """A single-frame CT with patient data and an enhanced multi-frame MR, of one patient, uploaded
    through Orthanc's REST API. Yields the DICOMweb root and the two series' study URLs."""
    program = os.environ.get("MPR_WRITE_SERIES")
    if not program:
        pytest.skip("MPR_WRITE_SERIES is not set (ctest sets it where GDCM is found)")
    folder = tmp_path_factory.mktemp("upload")
    (folder / "ct").mkdir()
    (folder / "mr").mkdir()
    common = ["--patient", PATIENT]
    subprocess.run([program, folder / "ct", "20", "16", "6", "2.5", "0.8", "0.6", "--uid", CT_UID, *common], check=True)
    subprocess.run(
        [program, folder / "mr", "12", "10", "5", "2", "1", "1", "--uid", MR_UID, "--multiframe", "1", "--mr", *common],
        check=True,
    )
    for path in sorted((folder / "ct").iterdir()) + sorted((folder / "mr").iterdir()):
        request = urllib.request.Request(orthanc + "/instances", data=path.read_bytes(), method="POST")
        with urllib.request.urlopen(request, timeout=10) as answer:
            assert json.load(answer)["Status"] == "Success"
    web = orthanc + "/dicom-web"
    return dict(
        root=web,
        ct=f"{web}/studies/{CT_UID}.2",
        mr=f"{web}/studies/{MR_UID}.2/series/{MR_UID}",
    )


def run_tool(url, tmp_path, *options, env=None):
    out = tmp_path / "section.png"
    run = subprocess.run(
        [os.environ["MPR_RESLICE"], url, "-o", str(out), *options], capture_output=True, text=True, env=env
    )
    if run.returncode != 0:
        assert run.returncode == 2, run.stderr
        assert not out.exists()
        return None, run.stderr
    return int(run.stdout.split(" slices of ")[0].rsplit(" ", 1)[1]), run.stdout + run.stderr


def run_viewer(url, tmp_path, *options, env=None):
    args = [os.environ["MPR_VIEW"], url, "--port", "0", *options]
    viewer = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    lines = []
    for line in viewer.stdout:
        lines.append(line)
        if "serving on" in line:
            viewer.send_signal(signal.SIGTERM)
    _, err = viewer.communicate()
    if not any("serving on" in line for line in lines):
        assert viewer.returncode == 2, err
        return None, err
    return int(lines[0].rsplit(" x ", 1)[1]), "".join(lines) + err


def run_python(url, tmp_path, *options, env=None):
    series = int(options[1]) if options else None
    try:
        return mpr.load_dicomweb(url, series=series).volume.shape[0], ""
    except ValueError as error:
        return None, str(error)


RUNNERS = {"mpr-reslice": run_tool, "mpr-view": run_viewer, "python": run_python}


def needs(program):
    variable = {"mpr-reslice": "MPR_RESLICE", "mpr-view": "MPR_VIEW"}.get(program)
    if variable and not os.environ.get(variable):
        pytest.skip(f"{program} is not built")


@pytest.fixture
def private_temp(tmp_path, monkeypatch):
    """The temporary folder the retrieval uses, so that what it leaves behind shows."""
    folder = tmp_path / "temp"
    folder.mkdir()
    monkeypatch.setenv("TMPDIR", str(folder))
    return folder


@pytest.mark.parametrize("program", list(RUNNERS))
@pytest.mark.parametrize(
    "target, options, slices",
    [("ct", (), 6), ("mr", (), 5), ("root", ("--series", "2"), 5)],
    ids=["study", "multiframe-series", "root-and-number"],
)
def test_a_stored_series_reads_back(stored, tmp_path, private_temp, program, target, options, slices):
    needs(program)
    read, said = RUNNERS[program](stored[target], tmp_path, *options)
    assert read == slices, said
    assert list(private_temp.iterdir()) == []


def test_the_volume_and_geometry_come_back_exactly(stored, private_temp):
    series = mpr.load_dicomweb(stored["ct"])
    assert np.array_equal(series.volume, ramp(6, 20, 16))
    assert series.pixel_spacing == (0.8, 0.6) and series.slice_spacing == 2.5
    assert series.series_uid == CT_UID and series.folder == stored["ct"]
    mr = mpr.load_dicomweb(stored["mr"])
    assert np.array_equal(mr.volume, ramp(5, 12, 10))


def test_list_names_patient_studies_and_series_urls(stored, tmp_path):
    needs("mpr-reslice")
    run = subprocess.run([os.environ["MPR_RESLICE"], "--list", stored["root"]], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    studies = [line for line in lines if line.startswith("study ")]
    assert len(studies) == 2 and all(PATIENT in line and "20240131" in line for line in studies), lines
    # Studies by date, then UID: the CT's study first.
    assert any(line.split()[:3] == ["1", CT_UID, "CT"] and "6 instances" in line for line in lines), lines
    assert any(line.split()[:3] == ["2", MR_UID, "MR"] and line.endswith(stored["mr"]) for line in lines), lines
    assert mpr.list_series(stored["root"]) == lines


def test_what_the_server_lacks_is_named(stored, tmp_path):
    needs("mpr-reslice")
    for url, options, words in [
        (stored["root"] + "/studies/1.2.3", (), "no such study"),
        (stored["root"], (), "is a DICOMweb root"),
        (stored["root"], ("--series", "3"), "there is no series 3"),
        (stored["mr"], ("--series", "1"), "names one series already"),
        (stored["root"].replace("dicom-web", "nowhere") + "/studies/1.2.3", (), "HTTP 404"),
    ]:
        read, said = run_tool(url, tmp_path, *options)
        assert read is None and words in said and url in said, said


# The fake server's answers to a retrieval; its searches answer as a server would.
STUDY, SERIES = "1.2.3", "1.2.3.4"
BOUNDARY = "fakeboundary"
MULTIPART = f'multipart/related; type="application/dicom"; boundary={BOUNDARY}'
PART = f"--{BOUNDARY}\r\nContent-Type: application/dicom\r\n\r\n".encode()


def headers(status, content_type, extra=""):
    return f"HTTP/1.1 {status}\r\nContent-Type: {content_type}\r\nConnection: close\r\n{extra}\r\n".encode()


def send_endless(conn):
    conn.sendall(headers("200 OK", MULTIPART) + PART)
    chunk = b"\0" * (1 << 20)
    for _ in range(512):  # far past the bound, which must stop the reading long before
        conn.sendall(chunk)


def send_slow(conn):
    conn.sendall(headers("200 OK", MULTIPART) + PART + b"DICM")
    time.sleep(3)


HOSTILE = {
    "wrong-type": (lambda c: c.sendall(headers("200 OK", "text/html") + b"<html></html>"), "not multipart"),
    "wrong-part-type": (
        lambda c: c.sendall(
            headers("200 OK", MULTIPART) + f"--{BOUNDARY}\r\nContent-Type: text/plain\r\n\r\nx\r\n--{BOUNDARY}--".encode()
        ),
        "not application/dicom",
    ),
    "truncated": (
        lambda c: c.sendall(headers("200 OK", MULTIPART, "Content-Length: 5000\r\n") + PART + b"DICM"),
        "stopped answering",
    ),
    "boundary-never-closes": (
        lambda c: c.sendall(headers("200 OK", MULTIPART) + PART + b"DICM" * 100),
        "boundary never closes",
    ),
    "ten-gigabytes": (
        lambda c: c.sendall(headers("200 OK", MULTIPART, "Content-Length: 10737418240\r\n") + PART),
        "more than the",
    ),
    "endless-part": (send_endless, "runs over the"),
    "slow": (send_slow, "stopped answering"),
    "redirect": (
        lambda c: c.sendall(headers("302 Found", "text/plain", "Location: http://example.com/elsewhere\r\n")),
        "HTTP 302",
    ),
    "server-error": (lambda c: c.sendall(headers("500 Internal Server Error", "text/plain")), "HTTP 500"),
}


class FakeServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def make_handler(case):
    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            request = b""
            while b"\r\n\r\n" not in request and len(request) < 65536:
                got = self.request.recv(4096)
                if not got:
                    return
                request += got
            path = request.split(b" ", 2)[1].decode()
            try:
                if "/series?" in path:
                    body = json.dumps([{"0020000E": {"vr": "UI", "Value": [SERIES]}, "00080060": {"vr": "CS", "Value": ["CT"]}}])
                    self.request.sendall(headers("200 OK", "application/dicom+json", f"Content-Length: {len(body)}\r\n") + body.encode())
                elif "/studies?" in path:
                    body = json.dumps([{"0020000D": {"vr": "UI", "Value": [STUDY]}}])
                    self.request.sendall(headers("200 OK", "application/dicom+json", f"Content-Length: {len(body)}\r\n") + body.encode())
                else:
                    HOSTILE[case][0](self.request)
            except OSError:
                pass  # the reader hung up, as it should

    return Handler


@pytest.fixture
def fake_server(request):
    case = request.param
    server = FakeServer(("127.0.0.1", 0), make_handler(case))
    thread = threading.Thread(target=server.serve_forever, kwargs=dict(poll_interval=0.05), daemon=True)
    thread.start()
    try:
        yield case, f"http://127.0.0.1:{server.server_address[1]}/web/studies/{STUDY}/series/{SERIES}"
    finally:
        server.shutdown()
        server.server_close()


@pytest.mark.parametrize("program", ["mpr-reslice", "python"])
@pytest.mark.parametrize("fake_server", list(HOSTILE), indirect=True)
def test_hostile_answers_are_refused(fake_server, program, tmp_path, private_temp, monkeypatch):
    needs(program)
    case, url = fake_server
    monkeypatch.setenv("MPR_DICOMWEB_TIMEOUT", "1")
    peak_before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    options = ("--max-memory", "1M") if program == "mpr-reslice" else ()
    if program == "python":
        with pytest.raises(ValueError) as info:
            mpr.load_dicomweb(url, max_memory=2**20)
        said = str(info.value)
    else:
        read, said = run_tool(url, tmp_path, *options)
        assert read is None, said
        # The bound held: nothing like the 512 MiB sent was taken in (ru_maxrss: KiB).
        if peak_before < 2**18:
            assert resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss < 2**18
    assert url in said and HOSTILE[case][1] in said, said
    assert list(private_temp.iterdir()) == []


@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
@pytest.mark.parametrize("fake_server", ["slow"], indirect=True)
def test_a_signal_during_retrieval_leaves_nothing(fake_server, number, tmp_path, private_temp):
    needs("mpr-reslice")
    _, url = fake_server
    out = tmp_path / "section.png"
    tool = subprocess.Popen([os.environ["MPR_RESLICE"], url, "-o", str(out)], stderr=subprocess.PIPE)
    try:
        # The private folder appears once the retrieval has begun.
        for _ in range(200):
            if list(private_temp.iterdir()) or tool.poll() is not None:
                break
            time.sleep(0.01)
        assert [p.name[:13] for p in private_temp.iterdir()] == ["mpr-dicomweb-"]
        assert (private_temp.iterdir().__next__().stat().st_mode & 0o777) == 0o700
        tool.send_signal(number)
        tool.wait(timeout=10)
    finally:
        if tool.poll() is None:
            tool.kill()
            tool.wait()
        tool.stderr.close()
    assert tool.returncode == -number
    assert list(private_temp.iterdir()) == [] and not out.exists()
