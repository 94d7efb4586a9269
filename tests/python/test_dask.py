"""The basin example of examples/python on a local cluster of two worker processes: every array
it gathers is the serial loop's, bit for bit."""

import importlib.util
import sys

import numpy as np
import pytest

distributed = pytest.importorskip("distributed", reason="dask.distributed (Debian: python3-distributed)")


def load_example(source):
    path = source / "examples" / "python" / "basin_ensemble.py"
    module_spec = importlib.util.spec_from_file_location("basin_ensemble", path)
    module = importlib.util.module_from_spec(module_spec)
    sys.modules[module_spec.name] = module
    module_spec.loader.exec_module(module)
    return module


def test_two_workers_give_the_serial_loops_arrays(source):
    example = load_example(source)
    serial = example.serial_results()
    cluster = example.local_cluster(2)
    try:
        with distributed.Client(cluster) as client:
            assert len(client.scheduler_info()["workers"]) == 2
            results = example.distributed_results(client)
    finally:
        cluster.close()
    assert sorted(results) == sorted(serial) == ["heads", "tides"]
    assert results["heads"].shape == (24, 8760) and results["tides"].shape == (49, 744)
    for name, array in serial.items():
        assert np.array_equal(array.view(np.uint64), results[name].view(np.uint64)), name
