"""python/README.md's Spark recipe, as written there: pasted into the
interactive prompt, and run by Spark in local mode with two tasks at once,
its parts, joined in order, are the program's listing of the file, byte for
byte.
pyspark comes from PyPI, as pinned in scripts/python-spark.txt
(scripts/install-deps.sh installs it into /opt/nibhex-python-spark, a venv
that sees Debian's packages); Spark runs on Java. This file is ctest's
python_spark, under that venv's Python, and the one place that runs the
recipe: a missing pyspark, Java or program fails, whatever the environment
says. The other Pythons' runs of this folder leave it out."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest
from _recipes import paste, recipe, recipe_block

PROGRAM = os.environ.get("NIBHEX_EXE")


@pytest.fixture
def spark_session(monkeypatch):
    try:
        from pyspark.sql import SparkSession
    except ImportError:
        pytest.fail("pyspark is missing (scripts/install-deps.sh puts it in /opt/nibhex-python-spark)")
    if shutil.which("java") is None and not os.environ.get("JAVA_HOME"):
        pytest.fail("Java is missing: Spark runs on it (Debian: openjdk-17-jre-headless)")
    # The tasks' Python is this one, with this one's path to nibhex.
    monkeypatch.setenv("PYSPARK_PYTHON", sys.executable)
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(sys.path))
    # One machine, on loopback: Spark would otherwise look its host's name up,
    # which a minimal root's /etc/hosts does not know.
    monkeypatch.setenv("SPARK_LOCAL_IP", "127.0.0.1")
    monkeypatch.setenv("SPARK_LOCAL_HOSTNAME", "localhost")
    spark = (SparkSession.builder.master("local[2]").appName("nibhex-test")
             .config("spark.ui.enabled", "false").config("spark.driver.host", "127.0.0.1").getOrCreate())
    yield spark
    spark.stop()


def test_recipe_in_local_mode(spark_session, tmp_path):
    assert PROGRAM, "NIBHEX_EXE names the program to compare with"
    list_file = recipe("With Spark", "list_file_with_spark")
    data = os.urandom(5 * 65536 + 16 * 1000 + 7)  # slices of 64 KiB, a last one partial
    (tmp_path / "in.bin").write_bytes(data)
    (tmp_path / "out").mkdir()
    parts = list_file(spark_session, str(tmp_path / "in.bin"), str(tmp_path / "out"), slice_size=65536)
    assert len(parts) == 6
    joined = b"".join(pathlib.Path(part).read_bytes() for part in parts)
    expected = subprocess.run([PROGRAM], input=data, capture_output=True, timeout=120, check=True).stdout
    assert joined == expected


def test_recipe_pastes_into_the_interactive_prompt(tmp_path):
    try:
        import pyspark  # noqa: F401
    except ImportError:
        pytest.fail("pyspark is missing: the recipe imports it")
    paste(recipe_block("With Spark"), tmp_path)
