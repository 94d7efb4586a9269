#!/usr/bin/python3
"""The diagnosis of a network of wells handed out with dask.distributed: tidegen's response
analysis of each well's record (the barometric response function and its class, the well models
ranked, T, S and the barometric efficiency with their intervals), one task a well, gathered into
one table.

    examples/python/network_response.py examples/python/network/wells.csv       # 2 local workers
    examples/python/network_response.py wells.csv --workers 8 --out results.csv
    examples/python/network_response.py wells.csv --scheduler tcp://10.0.0.5:8786
    examples/python/network_response.py wells.csv --serial                       # no cluster

The wells' table is a CSV with a header: well (a name), record (the record's file, relative to
the table's folder unless absolute; read as tidegen response reads it), latitude, longitude
(decimal degrees, north and east positive), casing_radius and screen_radius (m), and optionally
height (m), thickness (m), storativity, transmissivity (m^2/s) and pressure_lags ("auto", or
hours). The results have one row a well, in the table's order: its status, class, best model
(and those that cannot be told apart from it), and T, S and BE each with its 95 % interval,
every number as the shortest text that reads back to the same double. They are the same, value
for value, as those of the serial loop (serial_results), whatever the number of workers. The
workers need the package groundwater_tools and the records at the same paths.
"""

from __future__ import annotations

import argparse
import csv
import io
import math
import pathlib
import sys
from typing import Any, Dict, List, Optional

from groundwater_tools import tidegen

# The table's columns: those every well needs, and the optional ones with their keyword.
REQUIRED = ("well", "record", "latitude", "longitude", "casing_radius", "screen_radius")
OPTIONAL = ("height", "thickness", "storativity", "transmissivity", "pressure_lags")

RESULT_COLUMNS = ("well", "status", "class", "best_model", "cannot_tell_apart",
                  "T_m2_per_s", "T_low95", "T_high95", "S", "S_low95", "S_high95",
                  "BE", "BE_low95", "BE_high95")


def read_wells(path: pathlib.Path) -> List[Dict[str, Any]]:
    """The wells of the table: each a dict of tidegen.response's keywords, its name and its
    record's path. Raises ValueError naming the line of a row that is not a well."""
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    missing = [c for c in REQUIRED if not rows or c not in rows[0]]
    if missing:
        raise ValueError(f"{path}: line 1: expected the columns {', '.join(REQUIRED)} "
                         f"(missing {', '.join(missing)})")
    wells = []
    for line, row in enumerate(rows, start=2):
        record = pathlib.Path(row["record"])
        well: Dict[str, Any] = {"well": row["well"],
                                "record": str(record if record.is_absolute()
                                              else path.parent / record)}
        try:
            for name in ("latitude", "longitude", "casing_radius", "screen_radius"):
                well[name] = float(row[name])
            for name in OPTIONAL:
                text = (row.get(name) or "").strip()
                if text:
                    well[name] = text if name == "pressure_lags" and text.startswith("auto") \
                        else float(text)
        except ValueError:
            raise ValueError(f"{path}: line {line}: expected numbers for the well "
                             f"{row['well']!r}") from None
        wells.append(well)
    return wells


def interval(estimate: Optional[Dict[str, Any]]) -> List[Optional[float]]:
    if not estimate:
        return [None, None, None]
    return [estimate.get("value"), estimate.get("low95"), estimate.get("high95")]


def parameter(model: Optional[Dict[str, Any]], name: str) -> Optional[Dict[str, Any]]:
    for p in (model or {}).get("parameters") or []:
        if p.get("name") == name:
            return p
    return None


def diagnose(well: Dict[str, Any]) -> Dict[str, Any]:
    """One well's row of results, from tidegen.response on its record."""
    keywords = {"lat": well["latitude"], "lon": well["longitude"],
                "casing_radius": well["casing_radius"], "screen_radius": well["screen_radius"]}
    for name in OPTIONAL:
        if name in well:
            keywords["pressure_lags" if name == "pressure_lags" else name] = well[name]
    report = tidegen.response(well["record"], **keywords)
    models = report.get("models") or []
    best = next((m for m in models if m.get("rank") == 1), None)
    aquifer = report.get("aquifer") or {}
    # T and S of the best-ranked model; the aquifer section's where no model was fitted.
    T = parameter(best, "T") or aquifer.get("transmissivity_m2_per_s")
    S = parameter(best, "S") or aquifer.get("storativity")
    row = {"well": well["well"], "status": report.get("status"),
           "class": (report.get("classification") or {}).get("class"),
           "best_model": best["name"] if best else aquifer.get("model"),
           "cannot_tell_apart": ";".join(best.get("cannot_tell_apart") or []) if best else ""}
    values = (interval(T) + interval(S) +
              interval((report.get("barometric_efficiency") or {}).get("regression")))
    row.update(zip(RESULT_COLUMNS[5:], values))
    return row


def serial_results(wells: List[Dict[str, Any]]) -> List[Dict[str, Any]]:
    """The diagnosis of every well in one loop, in this process."""
    return [diagnose(well) for well in wells]


def distributed_results(client, wells: List[Dict[str, Any]]) -> List[Dict[str, Any]]:
    """The wells handed out to the cluster's workers, one task each, gathered in order."""
    # The functions of this script go to the workers by value: they need not find this file.
    import cloudpickle

    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    futures = [client.submit(diagnose, well, pure=False) for well in wells]
    return client.gather(futures)


def local_cluster(workers: int):
    """A cluster of `workers` processes on this machine, one thread each."""
    from distributed import LocalCluster

    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        dashboard_address=None)


def table_text(rows: List[Dict[str, Any]]) -> str:
    """The results as CSV: numbers as the shortest text that reads back to the same double, an
    empty field for a value not determined."""
    def field(value: Any) -> str:
        if value is None:
            return ""
        if isinstance(value, float):
            return repr(value) if math.isfinite(value) else ""
        return str(value)

    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(RESULT_COLUMNS)
    for row in rows:
        writer.writerow([field(row.get(c)) for c in RESULT_COLUMNS])
    return out.getvalue()


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("wells", type=pathlib.Path, help="the wells' table (CSV)")
    parser.add_argument("--scheduler", help="address of a running scheduler (tcp://host:8786)")
    parser.add_argument("--workers", type=int, default=2, help="local workers (default 2)")
    parser.add_argument("--serial", action="store_true",
                        help="the serial loop in this process, without a cluster")
    parser.add_argument("--out", type=pathlib.Path,
                        help="write the results' table here (default: standard output)")
    args = parser.parse_args(argv)
    try:
        wells = read_wells(args.wells)
    except (OSError, ValueError) as e:
        print(f"network_response.py: {e}", file=sys.stderr)
        return 2
    if args.serial:
        rows = serial_results(wells)
    else:
        from distributed import Client

        cluster = None if args.scheduler else local_cluster(args.workers)
        client = Client(args.scheduler or cluster)
        try:
            rows = distributed_results(client, wells)
        finally:
            client.close()
            if cluster is not None:
                cluster.close()
    text = table_text(rows)
    if args.out:
        args.out.write_text(text)
        print(f"{len(rows)} wells diagnosed; wrote {args.out}", file=sys.stderr)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
