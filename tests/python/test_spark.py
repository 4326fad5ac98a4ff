"""The README's Spark recipe, as written there, run by Spark in local mode
with two tasks at once: its parts, joined in order, are the program's
listing of the file, byte for byte. pyspark comes from PyPI, as pinned in
scripts/python-spark.txt (scripts/install-deps.sh installs it into
/opt/nibhex-python-spark, a venv that sees Debian's packages); Spark runs on
Java. Where NIBHEX_SPARK is set (ctest's python_spark, which that venv's
Python runs), a missing pyspark or Java fails; elsewhere it is skipped,
saying which is missing."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest
from _recipes import recipe

PROGRAM = os.environ.get("NIBHEX_EXE")


def missing(what):
    if os.environ.get("NIBHEX_SPARK"):
        pytest.fail(f"{what}, which this run needs")
    pytest.skip(what)


@pytest.mark.skipif(not PROGRAM, reason="NIBHEX_EXE names the program to compare with")
def test_recipe_in_local_mode(tmp_path, monkeypatch):
    try:
        from pyspark.sql import SparkSession
    except ImportError:
        missing("pyspark is missing (scripts/install-deps.sh puts it in /opt/nibhex-python-spark)")
    if shutil.which("java") is None and not os.environ.get("JAVA_HOME"):
        missing("Java is missing: Spark runs on it (Debian: openjdk-17-jre-headless)")
    list_file = recipe("With Spark", "list_file_with_spark")
    data = os.urandom(5 * 65536 + 16 * 1000 + 7)  # slices of 64 KiB, a last one partial
    (tmp_path / "in.bin").write_bytes(data)
    (tmp_path / "out").mkdir()
    # The tasks' Python is this one, with this one's path to nibhex.
    monkeypatch.setenv("PYSPARK_PYTHON", sys.executable)
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(sys.path))
    # One machine, on loopback: Spark would otherwise look its host's name up,
    # which a minimal root's /etc/hosts does not know.
    monkeypatch.setenv("SPARK_LOCAL_IP", "127.0.0.1")
    monkeypatch.setenv("SPARK_LOCAL_HOSTNAME", "localhost")
    spark = (SparkSession.builder.master("local[2]").appName("nibhex-test")
             .config("spark.ui.enabled", "false").config("spark.driver.host", "127.0.0.1").getOrCreate())
    try:
        parts = list_file(spark, str(tmp_path / "in.bin"), str(tmp_path / "out"), slice_size=65536)
    finally:
        spark.stop()
    assert len(parts) == 6
    joined = b"".join(pathlib.Path(part).read_bytes() for part in parts)
    expected = subprocess.run([PROGRAM], input=data, capture_output=True, timeout=120, check=True).stdout
    assert joined == expected
