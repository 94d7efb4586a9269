#!/usr/bin/env python3
"""`tidegen response` on the shipped six-month example, as a user runs it.

  check_response_example.py TIDEGEN EXAMPLE_CSV

The example was made (tools/validation/response_validation.cpp, seed 1) with T = 1e-5 m^2/s,
S = 1e-5 (50 m of aquifer, Poisson's ratio 0.25), radii of 7 cm and a barometric efficiency of
0.6. Checked: exit status 0; the 95 % intervals of T and S hold those values and the efficiency
from the regression is within 0.02 of 0.6; every number of the report is the JSON's rounded to
the report's four significant digits; the CSV's parts add up to the level; a report named as
a FIFO is written into it, and the FIFO stays one (outputs that are not regular files are
written in place, never replaced by a renamed file).
"""

import csv
import json
import math
import os
import re
import subprocess
import sys
import stat
import tempfile
import threading

tidegen, example = sys.argv[1], sys.argv[2]
failures = []
with tempfile.TemporaryDirectory() as scratch:
    report_path = os.path.join(scratch, "report.txt")
    json_path = os.path.join(scratch, "report.json")
    csv_path = os.path.join(scratch, "fit.csv")
    corrected_path = os.path.join(scratch, "corrected.csv")
    run = subprocess.run([tidegen, "response", "--lat", "35.9", "--lon", "-120.43", "--height",
                          "450", "--casing-radius", "0.07", "--screen-radius", "0.07",
                          "--thickness", "50", "--pressure-lags", "6", "--report", report_path,
                          "--json", json_path, "--csv", csv_path, "--corrected", corrected_path,
                          example],
                         capture_output=True, text=True)
    if run.returncode != 0 or run.stdout or run.stderr:
        sys.exit("exit %d, stdout %r, stderr %r" % (run.returncode, run.stdout, run.stderr))
    report = open(report_path).read()
    data = json.load(open(json_path))
    rows = list(csv.DictReader(open(csv_path)))
    corrected = list(csv.DictReader(open(corrected_path)))

    fifo = os.path.join(scratch, "fifo")
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(open(fifo).read()))
    reader.start()
    run = subprocess.run([tidegen, "response", "--lat", "35.9", "--lon", "-120.43", "--height",
                          "450", "--casing-radius", "0.07", "--screen-radius", "0.07",
                          "--thickness", "50", "--pressure-lags", "6", "--report", fifo,
                          example], capture_output=True, text=True, timeout=60)
    reader.join(timeout=60)
    if run.returncode != 0 or not stat.S_ISFIFO(os.lstat(fifo).st_mode):
        failures.append("report into a FIFO: exit %d, FIFO kept: %s" %
                        (run.returncode, stat.S_ISFIFO(os.lstat(fifo).st_mode)))
    elif received != [report.replace(report_path, fifo)]:
        failures.append("the FIFO received another report")

aquifer = data["aquifer"]
for name, key, truth in (("T", "transmissivity_m2_per_s", 1e-5), ("S", "storativity", 1e-5)):
    e = aquifer[key]
    print("%s %.4g, 95 %% %.4g to %.4g (made with %g)" % (name, e["value"], e["low95"],
                                                         e["high95"], truth))
    if not e["low95"] <= truth <= e["high95"]:
        failures.append("%s interval misses %g" % (name, truth))
be = data["barometric_efficiency"]["regression"]["value"]
if abs(be - 0.6) >= 0.02:
    failures.append("barometric efficiency %g, made with 0.6" % be)
if aquifer["model"] != "open well":
    failures.append("model %r" % aquifer["model"])


def same(text, value):
    return math.isclose(float(text), float("%.4g" % value), rel_tol=1e-12)


# The waves' table: speed, level (mm), strain, response, its error, phase, its error.
for wave in data["waves"]:
    line = re.search(r"^%s +(.*)$" % wave["name"], report, re.M)
    if not line:
        failures.append("no line for %s" % wave["name"])
        continue
    if not wave["fitted"]:
        continue
    f = line.group(1).split()
    want = [wave["level_amplitude_m"] * 1000.0, wave["strain_amplitude_nanostrain"],
            wave["amplitude_m_per_nanostrain"]["value"],
            wave["amplitude_m_per_nanostrain"]["std_error"], wave["phase_deg"]["value"],
            wave["phase_deg"]["std_error"]]
    if not math.isclose(float(f[0]), wave["speed_deg_per_hour"], abs_tol=5e-8):
        failures.append("%s speed %s" % (wave["name"], f[0]))
    for text, value in zip(f[1:], want):
        if not same(text, value):
            failures.append("%s: report %s, JSON %r" % (wave["name"], text, value))

# The estimates' lines: value, standard error, interval.
for label, e in (("  T  ", aquifer["transmissivity_m2_per_s"]), ("  S  ", aquifer["storativity"]),
                 ("  Ss  ", aquifer["specific_storage_per_m"]),
                 ("  regression (the lag coefficients summed): ",
                  data["barometric_efficiency"]["regression"]),
                 ("  frequency domain at S2: ", data["barometric_efficiency"]["s2"])):
    line = next((l for l in report.splitlines() if l.startswith(label)), None)
    if line is None:
        failures.append("no line %r" % label)
        continue
    rest = line[len(label):]
    for words in ("m^2/s", "1/m", "95 %", "Poisson's ratio 0.25"):
        rest = rest.replace(words, "")
    numbers = re.findall(r"-?\d+(?:\.\d+)?(?:e[-+]\d+)?", rest)
    if len(numbers) != 4:
        failures.append("%r: %d numbers" % (label.strip(), len(numbers)))
    for text, value in zip(numbers, (e["value"], e["std_error"], e["low95"], e["high95"])):
        if not same(text, value):
            failures.append("%r: report %s, JSON %r" % (label.strip(), text, value))

# The CSV: level = tidal + pressure + drift + residual on every fitted row, to the micrometre.
fitted = 0
for r in rows:
    if r["tidal"] == "":
        continue
    fitted += 1
    total = sum(float(r[k]) for k in ("tidal", "pressure", "drift", "residual"))
    if abs(total - float(r["level"])) > 3e-6:
        failures.append("CSV row %s does not add up" % r["time"])
        break
if fitted != data["record"]["fitted"]:
    failures.append("CSV has %d fitted rows, JSON %d" % (fitted, data["record"]["fitted"]))

# The corrected level: the level without the tidal part and the pressure's about its mean, the
# drift and the residual kept, row for row with the CSV (each value rounded to the micrometre).
parts = [r for r in rows if r["pressure"] != ""]
mean = sum(float(r["pressure"]) for r in parts) / len(parts)
if [r["time"] for r in corrected] != [r["time"] for r in rows]:
    failures.append("the corrected CSV's times are not the record's")
for r, c in zip(rows, corrected):
    if c["level"] != r["level"] or (c["corrected"] == "") != (r["tidal"] == ""):
        failures.append("corrected CSV row %s: %r against %r" % (r["time"], c, r))
        break
    if r["tidal"] == "":
        continue
    want = float(r["level"]) - float(r["tidal"]) - (float(r["pressure"]) - mean)
    if abs(float(c["corrected"]) - want) > 3e-6:
        failures.append("corrected CSV row %s: %s, the parts give %.6f" %
                        (r["time"], c["corrected"], want))
        break

# The barometric response function: B at the longest lag is the regression's efficiency, the
# report's table holds the JSON's values, and a response at once (the example's) is confined.
brf = data["brf"]
if brf["cumulative"][-1] != data["barometric_efficiency"]["regression"]["value"]:
    failures.append("B at the longest lag %r is not the regression's efficiency" %
                    brf["cumulative"][-1])
table = report.split("Barometric response function")[1].split("\nClass: ")
for line, hours, b, e in zip(table[0].splitlines()[2:], brf["lags_hours"], brf["cumulative"],
                             brf["std_error"]):
    f = line.split()
    if not (same(f[0], hours) and same(f[1], b) and same(f[2], e)):
        failures.append("BRF line %r against %r, %r, %r" % (line, hours, b, e))
if not table[1].startswith(data["classification"]["class"] + "\n"):
    failures.append("report's class %r, JSON's %r" % (table[1][:40], data["classification"]))
if data["classification"]["class"] != "confined":
    failures.append("class %r for a response at once" % data["classification"]["class"])

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
