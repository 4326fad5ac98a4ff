"""The stub as type checkers read it: mypy --strict and pyright's strict mode
pass consumer_typed.py, which uses every name with its types, and refuse each
marked line of consumer_wrong.py with the error marked there, and nothing
else. Whether bytes passes for a writable buffer is typeshed's matter, which
changes between checkers' versions: each checker is asked, and the line that
depends on it is expected to be refused where the checker says so."""

import importlib.util
import json
import os
import pathlib
import re
import subprocess
import sys

import pytest

needs_mypy = pytest.mark.skipif(importlib.util.find_spec("mypy") is None, reason="mypy checks the stub (Debian: mypy)")

HERE = pathlib.Path(__file__).resolve().parent


# Refused by a checker whose typeshed does not take read-only buffers as writable.
WRITABLE_PROBE = """from _typeshed import WriteableBuffer
def fill(out: WriteableBuffer) -> None: ...
fill(b"")
"""
WRITABLE_CONDITION = "where read-only buffers are not writable"


def marked_lines(writable_refused):
    """The lines of consumer_wrong.py that a checker must refuse, with mypy's error codes."""
    marked = {}
    for number, line in enumerate((HERE / "consumer_wrong.py").read_text().splitlines(), 1):
        match = re.search(r"# error: (\S+)( .*)?$", line)
        if not match:
            continue
        assert match.group(2) in (None, " " + WRITABLE_CONDITION), line
        if match.group(2) is None or writable_refused:
            marked[number] = match.group(1)
    return marked


def mypy(path):
    # The package as built: MYPYPATH is the tests' PYTHONPATH.
    env = dict(os.environ, MYPYPATH=os.environ.get("PYTHONPATH", ""))
    ran = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
                          str(path)], capture_output=True, text=True, env=env, timeout=300)
    return ran.returncode, ran.stdout


@needs_mypy
def test_typed_consumer_passes():
    status, output = mypy(HERE / "consumer_typed.py")
    assert status == 0, output


@needs_mypy
def test_wrong_calls_are_refused(tmp_path):
    probe = tmp_path / "probe.py"
    probe.write_text(WRITABLE_PROBE)
    probe_status, probe_output = mypy(probe)
    assert probe_status in (0, 1), probe_output
    marked = marked_lines(writable_refused=probe_status == 1)
    status, output = mypy(HERE / "consumer_wrong.py")
    assert status == 1, output
    found = {}
    for line in output.splitlines():
        match = re.match(r".*consumer_wrong\.py:(\d+): error: .*\[(\S+)\]$", line)
        if match:
            found.setdefault(int(match.group(1)), match.group(2))
    assert found == marked, output


PYRIGHT = HERE.parents[0] / "browser" / "node_modules" / ".bin" / "pyright"


def pyright(path, tmp_path):
    config = tmp_path / "pyrightconfig.json"
    config.write_text(json.dumps({"typeCheckingMode": "strict", "pythonVersion": "3.11",
                                  "extraPaths": [os.environ.get("PYTHONPATH", "")],
                                  "include": [os.path.relpath(path, tmp_path)]}))
    ran = subprocess.run([str(PYRIGHT), "--outputjson", "-p", str(config)], capture_output=True, text=True,
                         timeout=300)
    return {d["range"]["start"]["line"] + 1 for d in json.loads(ran.stdout)["generalDiagnostics"]
            if d["severity"] == "error"}, ran.stdout


@pytest.mark.skipif(not PYRIGHT.exists(), reason="pyright: npm ci --prefix tests/browser")
def test_pyright_reads_the_stub_alike(tmp_path):
    errors, output = pyright(HERE / "consumer_typed.py", tmp_path)
    assert not errors, output
    probe = tmp_path / "probe.py"
    probe.write_text(WRITABLE_PROBE)
    probe_errors, _ = pyright(probe, tmp_path)
    errors, output = pyright(HERE / "consumer_wrong.py", tmp_path)
    assert errors == set(marked_lines(writable_refused=bool(probe_errors))), output
