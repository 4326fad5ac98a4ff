"""python/README.md's recipe for listing a file past one machine, as written
there, run on a Dask LocalCluster of two worker processes: its parts, joined
in order, are the program's listing of the file, byte for byte."""

import os
import pathlib
import subprocess

import pytest
from _recipes import recipe

distributed = pytest.importorskip("dask.distributed", reason="Debian: python3-dask, python3-distributed")

PROGRAM = os.environ.get("NIBHEX_EXE")


@pytest.mark.skipif(not PROGRAM, reason="NIBHEX_EXE names the program to compare with")
def test_recipe_on_a_local_cluster(tmp_path):
    list_file = recipe("Past one machine", "list_file")
    data = os.urandom(5 * 65536 + 16 * 1000 + 7)  # slices of 64 KiB, a last one partial
    (tmp_path / "in.bin").write_bytes(data)
    (tmp_path / "out").mkdir()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        parts = list_file(client, str(tmp_path / "in.bin"), str(tmp_path / "out"), slice_size=65536)
    assert len(parts) == 6
    joined = b"".join(pathlib.Path(part).read_bytes() for part in parts)
    expected = subprocess.run([PROGRAM], input=data, capture_output=True, timeout=120, check=True).stdout
    assert joined == expected
