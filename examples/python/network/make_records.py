#!/usr/bin/python3
"""Makes the records of the example network (wells.csv beside this file): forty days of hourly
level and air pressure at three wells near Parkfield, each from a known aquifer, by the
independent model of tools/validation (the well's response written from the papers with scipy's
Kelvin functions; only the elastic earth's strain comes from tidegen).

    examples/python/network/make_records.py TIDEGEN [FOLDER]

The records and the table are shipped; this remakes them (in FOLDER, by default beside this
file), byte for byte for the same tidegen.
"""

import datetime
import pathlib
import sys

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "tools" / "validation"))
import independent_model as model  # noqa: E402

START = datetime.datetime(2024, 3, 1)
DAYS = 40
PAD_HOURS = 48  # strain before and after the record, so that the filter's wrap-around dies out
POISSON = 0.25

# Each well: its record, the station, the radii (m), the aquifer's thickness (m), the truth (T in
# m^2/s, S, K'/b' in 1/s), the barometric efficiency and the hours over which the level follows
# the air pressure, and the seed of its noise.
WELLS = [
    {"well": "PKD-1", "record": "pkd1.csv", "lat": 35.90, "lon": -120.43, "height": 450.0,
     "radius": 0.07, "thickness": 50.0, "T": 1e-5, "S": 1e-5, "conductance": 0.0, "BE": 0.6,
     "tau_hours": 0.0, "seed": 11},
    {"well": "PKD-2", "record": "pkd2.csv", "lat": 35.95, "lon": -120.50, "height": 520.0,
     "radius": 0.05, "thickness": 30.0, "T": 4e-6, "S": 6e-6, "conductance": 0.0, "BE": 0.45,
     "tau_hours": 4.0, "seed": 12},
    {"well": "PKD-3", "record": "pkd3.csv", "lat": 35.85, "lon": -120.38, "height": 400.0,
     "radius": 0.1, "thickness": 80.0, "T": 1e-4, "S": 2e-5, "conductance": 0.0, "BE": 0.75,
     "tau_hours": 0.0, "seed": 13},
]


def record(tidegen, well):
    hours = DAYS * 24
    padded = (START - datetime.timedelta(hours=PAD_HOURS)).strftime("%Y-%m-%dT%H:%M")
    strain = model.areal_strain(tidegen, padded, hours + 2 * PAD_HOURS, well["lat"], well["lon"],
                                well["height"])
    tidal = model.tidal_level(strain, PAD_HOURS, well["T"], well["S"], well["radius"],
                              well["radius"], well["thickness"], POISSON, well["conductance"])
    rng = np.random.default_rng(well["seed"])
    pressure = model.air_pressure(rng, hours, 0.003, 0.012)
    level = (tidal - well["BE"] * model.delayed(pressure, well["tau_hours"]) +
             0.0005 * np.arange(hours) / 24.0 + 0.002 * rng.standard_normal(hours))
    lines = ["time,level,pressure"]
    for hour in range(hours):
        when = START + datetime.timedelta(hours=hour)
        lines.append("%sZ,%.6f,%.6f" % (when.strftime("%Y-%m-%dT%H:%M"), level[hour],
                                        pressure[hour]))
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) not in (1, 2):
        print("usage: make_records.py TIDEGEN [FOLDER]", file=sys.stderr)
        return 2
    folder = pathlib.Path(argv[1]) if len(argv) == 2 else HERE
    table = ["well,record,latitude,longitude,height,casing_radius,screen_radius,thickness"]
    for well in WELLS:
        (folder / well["record"]).write_text(record(argv[0], well))
        table.append("%s,%s,%g,%g,%g,%g,%g,%g" % (
            well["well"], well["record"], well["lat"], well["lon"], well["height"],
            well["radius"], well["radius"], well["thickness"]))
    (folder / "wells.csv").write_text("\n".join(table) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
