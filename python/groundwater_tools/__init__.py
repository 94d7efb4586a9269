"""tidegen and kaven as a numpy package: the programs' own computations, called in process.

``groundwater_tools.tidegen``
    ``series`` and ``network``: theoretical earth tides at one or many stations over a UTC time
    base, as the values that ``tidegen --format csv`` writes (before their rounding to float32).
``groundwater_tools.read_record``
    A logger's, gauge's or spreadsheet's export read as the programs read their records: a
    DataFrame indexed by UTC time with the level, pressure, stage, head, x and sigma in metres.
``groundwater_tools.kaven``
    ``read_deck``, ``simulate`` and ``run``: the stream-aquifer model of a deck, its result
    columns as arrays, or the same files as ``kaven DECK RESULTS [PLOT] [--csv CSV]``.

Nothing here prints, ends the interpreter or installs a signal handler: every failure the
programs report is raised as an exception with the report's text (FileNotFoundError,
PermissionError, OSError, ValueError). The computations release the interpreter's lock, so that
Python threads (and dask workers) compute at once.
"""

__version__ = "1.0.0"

from . import kaven, records, tidegen  # noqa: E402
from .records import read_record  # noqa: E402

__all__ = ["kaven", "records", "read_record", "tidegen", "__version__"]
