#!/usr/bin/python3
"""A basin-scale run handed out with dask.distributed: an ensemble of kaven runs (many wells at
many distances from the stream, under many aquifer conductivities, one year of hourly stage)
and a network of tide stations (a grid of wells over the basin, a month of hourly dilatation).

    examples/python/basin_ensemble.py                     # a local cluster of 2 workers
    examples/python/basin_ensemble.py --workers 8
    examples/python/basin_ensemble.py --scheduler tcp://10.0.0.5:8786   # a real cluster

Every task is one groundwater_tools call; the results come back as numpy arrays and are the
same, bit for bit, as those of the serial loop (serial_results), whatever the number of
workers. With --out DIR the arrays are written to DIR/basin.npz. The workers need the package
too: installed (the .deb, or pip install into their environment), or on their PYTHONPATH.
"""

from __future__ import annotations

import argparse
import pathlib
import sys
from typing import Dict, List

import numpy as np

from groundwater_tools import kaven, tidegen

HERE = pathlib.Path(__file__).resolve().parent
DECK = HERE.parent / "kaven" / "silted_bank.deck"

# The ensemble, on the silted bank's finite aquifer (metres and hours, the valley wall 400 m
# out): wells at these distances from the stream's centre and these aquifer conductivities
# (m/h); every pair is one run.
DISTANCES = [10.0, 25.0, 50.0, 100.0, 200.0, 350.0]
CONDUCTIVITIES = [0.5, 1.0, 1.5, 3.0]
HOURS = 8760

# The tide network: a grid of wells over the basin, dilatation for March 2024, split in blocks.
LATITUDES = np.linspace(-34.6, -33.4, 7)
LONGITUDES = np.linspace(150.4, 151.6, 7)
BLOCK = 16


def year_of_stage() -> np.ndarray:
    """An hourly stage for a year: a spring flood, storms, and the daily swing of an outfall."""
    t = np.arange(HOURS) / 24.0
    flood = 3.0 * np.exp(-(((t - 100.0) / 12.0) ** 2))
    storms = sum(a * np.exp(-(((t - d) / 1.5) ** 2)) for a, d in ((1.2, 40), (0.8, 180), (1.5, 290)))
    return flood + storms + 0.1 * np.sin(2 * np.pi * t)


def base_model() -> kaven.Model:
    model = kaven.read_deck(DECK)
    model.DELT = 1.0  # hourly steps: the deck's time unit is the hour
    model.TINIT = 0.0
    model.STAGE = year_of_stage()
    model.RECH = np.zeros(HOURS)
    model.TIME = np.zeros(0)  # the grid TINIT + (k-1) DELT
    return model


def well_run(model: kaven.Model, distance: float, conductivity: float) -> np.ndarray:
    """One run of the ensemble: the head at the well, a year of hours."""
    model = model.copy()
    model.X = distance
    model.AK = conductivity
    return kaven.simulate(model, jobs=1).head


def tide_block(lat: np.ndarray, lon: np.ndarray) -> np.ndarray:
    """A block of the tide network: stations x steps of dilatation."""
    return tidegen.network("2024-03-01T00:00", end="2024-03-31T23:00", lat=lat, lon=lon,
                           type="dilatation", jobs=1).values


def tasks():
    """The ensemble's runs and the network's blocks, in a fixed order."""
    runs = [(d, k) for d in DISTANCES for k in CONDUCTIVITIES]
    lat, lon = (a.ravel() for a in np.meshgrid(LATITUDES, LONGITUDES, indexing="ij"))
    blocks = [(lat[i:i + BLOCK], lon[i:i + BLOCK]) for i in range(0, lat.size, BLOCK)]
    return runs, blocks


def serial_results() -> Dict[str, np.ndarray]:
    """The same work in one loop, in this process."""
    model = base_model()
    runs, blocks = tasks()
    heads = np.stack([well_run(model, d, k) for d, k in runs])
    tides = np.concatenate([tide_block(a, b) for a, b in blocks])
    return {"heads": heads, "tides": tides}


def distributed_results(client) -> Dict[str, np.ndarray]:
    """The work handed out to the cluster's workers; the model is sent to them once."""
    # The functions of this script go to the workers by value: they need not find this file.
    import cloudpickle

    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    model = client.scatter(base_model(), broadcast=True)
    runs, blocks = tasks()
    heads: List = [client.submit(well_run, model, d, k, pure=False) for d, k in runs]
    tides: List = [client.submit(tide_block, a, b, pure=False) for a, b in blocks]
    return {"heads": np.stack(client.gather(heads)), "tides": np.concatenate(client.gather(tides))}


def local_cluster(workers: int):
    """A cluster of `workers` processes on this machine, one thread each."""
    from distributed import LocalCluster

    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        dashboard_address=None)


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", help="address of a running scheduler (tcp://host:8786)")
    parser.add_argument("--workers", type=int, default=2, help="local workers (default 2)")
    parser.add_argument("--out", type=pathlib.Path, help="write the arrays to OUT/basin.npz")
    parser.add_argument("--check", action="store_true", help="compare with the serial loop")
    args = parser.parse_args(argv)

    from distributed import Client

    cluster = None if args.scheduler else local_cluster(args.workers)
    client = Client(args.scheduler or cluster)
    try:
        results = distributed_results(client)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(f"{results['heads'].shape[0]} well runs of {HOURS} hours, "
          f"{results['tides'].shape[0]} tide stations of {results['tides'].shape[1]} hours")
    if args.check:
        serial = serial_results()
        same = all(np.array_equal(serial[k].view(np.uint64), results[k].view(np.uint64)) for k in serial)
        print("the same as the serial loop, bit for bit" if same else "NOT the same as the serial loop")
        if not same:
            return 1
    if args.out:
        args.out.mkdir(parents=True, exist_ok=True)
        np.savez(args.out / "basin.npz", **results)
        print(f"wrote {args.out / 'basin.npz'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
