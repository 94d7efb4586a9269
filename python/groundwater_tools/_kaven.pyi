"""kaven's computation: the input deck, its checks, the convolution and the run (compiled)."""

from typing import Dict, List, Optional, Tuple, Union

import numpy as np

MAX_STRESS_STEPS: int
MAX_STEHFEST_TERMS: int

def read_deck(
    path: str,
) -> Tuple[Dict[str, Union[str, int, float]], np.ndarray, np.ndarray, np.ndarray]:
    """The deck's values (a dict under the deck's names) and its TIME, STAGE and RECH."""

def simulate(
    values: Tuple[Union[str, int, float], ...], time: np.ndarray, stage: np.ndarray,
    recharge: np.ndarray, jobs: Optional[int] = None,
) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray]:
    """The time column and the result columns H, SEEP, SEEPT, BANK, BANKV of a model: its
    values TITLE1, TITLE2, ISTRESS, IPRINT, IXL, IAQ, IXA, NS, DELT, XZERO, XLL, XAA, XSTREAM,
    AK, AS, AB, AKT, AST, ABT, ASYT, X, HINIT, TINIT in this order."""

def run(
    deck: str, results: str, plot: Optional[str] = None, csv: Optional[str] = None,
    jobs: Optional[int] = None,
) -> None:
    """The files of kaven [--csv CSV] DECK RESULTS [PLOT]."""

def fit(
    values: Tuple[Union[str, int, float], ...], time: np.ndarray, stage: np.ndarray,
    recharge: np.ndarray, obs_time: np.ndarray, obs_head: np.ndarray,
    obs_x: Optional[np.ndarray] = None, obs_sigma: Optional[np.ndarray] = None,
    free: List[str] = ..., warm_up: Optional[float] = None, huber_scale: float = 0.0,
    jobs: Optional[int] = None,
) -> str:
    """kaven fit of the model to the observations: the text of kaven fit --json."""
