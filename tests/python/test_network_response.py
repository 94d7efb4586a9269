"""The network example of examples/python: the diagnosis of three wells whose records an
independent model made (examples/python/network), on a local cluster of two worker processes,
value for value the serial loop's; and what it finds against the truth the records were made
with."""

import importlib.util
import math
import subprocess
import sys

import pytest

distributed = pytest.importorskip("distributed", reason="dask.distributed (Debian: python3-distributed)")


def load_example(source):
    path = source / "examples" / "python" / "network_response.py"
    module_spec = importlib.util.spec_from_file_location("network_response", path)
    module = importlib.util.module_from_spec(module_spec)
    sys.modules[module_spec.name] = module
    module_spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def example(source):
    return load_example(source)


@pytest.fixture(scope="module")
def wells(example, source):
    return example.read_wells(source / "examples" / "python" / "network" / "wells.csv")


@pytest.fixture(scope="module")
def serial(example, wells):
    return example.serial_results(wells)


def same_value(a, b):
    """The same value: equal texts or None alike, and floats of the same bits (NaN included)."""
    if isinstance(a, float) and isinstance(b, float):
        return a.hex() == b.hex() or (math.isnan(a) and math.isnan(b))
    return type(a) is type(b) and a == b


def test_two_workers_give_the_serial_loops_values(example, wells, serial):
    cluster = example.local_cluster(2)
    try:
        with distributed.Client(cluster) as client:
            assert len(client.scheduler_info()["workers"]) == 2
            results = example.distributed_results(client, wells)
    finally:
        cluster.close()
    assert [r["well"] for r in results] == ["PKD-1", "PKD-2", "PKD-3"]
    for got, want in zip(results, serial):
        assert list(got) == list(example.RESULT_COLUMNS)
        for column in example.RESULT_COLUMNS:
            assert same_value(got[column], want[column]), (got["well"], column)
    assert example.table_text(results) == example.table_text(serial)


# The truth of each record (examples/python/network/make_records.py): T, S, the barometric
# efficiency, and the class of a level that follows the pressure at once or over 4 hours.
TRUTH = {"PKD-1": (1e-5, 1e-5, 0.6, "confined"),
         "PKD-2": (4e-6, 6e-6, 0.45, "well-bore storage or skin"),
         "PKD-3": (1e-4, 2e-5, 0.75, "confined")}


def test_each_well_is_diagnosed_as_its_record_was_made(serial):
    for row in serial:
        T, S, BE, kind = TRUTH[row["well"]]
        assert row["status"] == "done"
        assert row["class"] == kind, row["well"]
        assert row["best_model"] == "open well", row["well"]
        # Nine 95 % intervals miss now and then (PKD-3's BE by 2.2 standard errors): each holds
        # the truth within 3 standard errors, its width over 2 x 1.96 (in the logarithm for T
        # and S, whose intervals are exp(ln x +- 1.96 se)).
        for name, truth, log in (("T_m2_per_s", T, True), ("S", S, True), ("BE", BE, False)):
            prefix = name.split("_")[0]
            low, value, high = row[prefix + "_low95"], row[name], row[prefix + "_high95"]
            assert low < value < high, (row["well"], name)
            if log:
                low, value, high, truth = map(math.log, (low, value, high, truth))
            assert abs(value - truth) <= 3.0 * (high - low) / (2 * 1.959964), (
                row["well"], name, low, truth, high)


def test_the_table_reads_back_to_the_same_doubles(example, serial):
    import csv
    import io

    rows = list(csv.DictReader(io.StringIO(example.table_text(serial))))
    assert [r["well"] for r in rows] == [r["well"] for r in serial]
    for text, row in zip(rows, serial):
        for column in example.RESULT_COLUMNS[5:]:
            assert float(text[column]).hex() == row[column].hex()


def test_a_table_without_a_needed_column_is_refused(example, tmp_path):
    table = tmp_path / "wells.csv"
    table.write_text("well,record,latitude,longitude,casing_radius\nA,a.csv,35,-120,0.07\n")
    with pytest.raises(ValueError, match=r"wells.csv: line 1: expected the columns .*"
                                         r"\(missing screen_radius\)"):
        example.read_wells(table)
    table.write_text("well,record,latitude,longitude,casing_radius,screen_radius\n"
                     "A,a.csv,35,-120,0.07,seven\n")
    with pytest.raises(ValueError, match=r"line 2: expected numbers for the well 'A'"):
        example.read_wells(table)


def test_the_shipped_records_are_the_independent_models(source, tidegen_program, tmp_path):
    pytest.importorskip("scipy", reason="the independent model needs scipy (python3-scipy)")
    folder = source / "examples" / "python" / "network"
    subprocess.run([sys.executable, str(folder / "make_records.py"), str(tidegen_program),
                    str(tmp_path)], check=True)
    for name in ("wells.csv", "pkd1.csv", "pkd2.csv", "pkd3.csv"):
        assert (tmp_path / name).read_bytes() == (folder / name).read_bytes(), name
