"""Ctrl-C during a long call: SIGINT stops the engine within a second with
KeyboardInterrupt, and the module keeps working. The long calls are an SCF that cannot
converge (zero tolerances, a million iterations) on a small molecule, a thousand-atom single
point whose diagonalisations cannot poll, a localized-orbital SCF, and a Hessian whose
displaced SCFs run on worker threads; the signal certainly arrives while the engine runs,
and were it ignored, the call would end only after seconds and fail the one-second check."""

import os
import signal
import subprocess
import time

import pytest
from conftest import FORMALDEHYDE, WATER

import quelm_py

NEVER_CONVERGING = {"energy_tol_ev": 0.0, "density_tol": 0.0, "max_iter": 10**6}


def never_ending_scf():
    quelm_py.calculate(*FORMALDEHYDE, **NEVER_CONVERGING)


def water_chain(n_waters):
    """n waters 3 Å apart along x: 3n atoms whose Hessian takes seconds."""
    numbers, coordinates = [], []
    for k in range(n_waters):
        numbers += WATER[0]
        coordinates += [[x + 3.0 * k, y, z] for x, y, z in WATER[1]]
    return numbers, coordinates


def interrupted_call(delay_s, long_call=never_ending_scf):
    """Runs the long call while another process sends SIGINT after `delay_s`, as a
    terminal does on Ctrl-C (a thread of this process could not: the call holds the
    interpreter lock). Returns an upper bound of the seconds from the signal to the
    KeyboardInterrupt."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    sender = None
    try:
        with pytest.raises(KeyboardInterrupt):
            sender = subprocess.Popen(
                ["sh", "-c", f"sleep {delay_s}; kill -INT {os.getpid()}"],
                stdin=subprocess.DEVNULL,
            )
            earliest_send = time.perf_counter() + delay_s
            long_call()
        raised_at = time.perf_counter()
    finally:
        if sender is not None:
            sender.wait()
        signal.signal(signal.SIGINT, previous)
    return raised_at - earliest_send


def test_sigint_stops_a_long_calculate_within_a_second_and_the_next_call_works():
    before = quelm_py.calculate(*WATER)
    for delay_s in (0.2, 0.05):
        assert interrupted_call(delay_s) < 1.0
        after = quelm_py.calculate(*WATER)
        assert after == before


def test_sigint_stops_a_thousand_atom_calculate_within_a_second():
    # 2,004 orbitals: each diagonalisation alone takes a second or more, and runs on a
    # thread of its own that the interrupted call leaves to finish in the background.
    chain = water_chain(334)
    before = quelm_py.calculate(*WATER)
    assert interrupted_call(1.0, lambda: quelm_py.calculate(*chain)) < 1.0
    assert quelm_py.calculate(*WATER) == before


def test_sigint_stops_the_threaded_hessian_within_a_second():
    # 540 displaced SCFs on worker threads: many seconds uninterrupted.
    chain = water_chain(30)
    assert interrupted_call(0.3, lambda: quelm_py.frequencies(*chain, use_nddo=True)) < 1.0
    small = quelm_py.frequencies(*WATER)
    assert small == quelm_py.frequencies(*WATER)


def test_sigint_stops_a_long_dynamics_run_and_the_next_one_is_unaffected():
    # A billion steps would run for days; the interrupted run returns nothing, and a
    # short run afterwards reproduces the trajectory it gave before.
    before = quelm_py.drc(*WATER, total_steps=5, ensemble="nvt").to_dict()

    def endless():
        quelm_py.drc(*WATER, total_steps=10**9, recording_interval=10**9)

    assert interrupted_call(0.2, endless) < 1.0
    assert quelm_py.drc(*WATER, total_steps=5, ensemble="nvt").to_dict() == before


def test_sigint_stops_a_long_localized_orbital_scf():
    before = quelm_py.karvel(*WATER).to_dict()

    def endless():
        quelm_py.karvel(*water_chain(10), energy_tol=0.0, max_iter=10**9)

    assert interrupted_call(0.2, endless) < 1.0
    assert quelm_py.karvel(*WATER).to_dict() == before


def test_a_handler_raising_another_exception_stops_the_call_with_it():
    class Stop(Exception):
        pass

    def raise_stop(signum, frame):
        raise Stop()

    previous = signal.signal(signal.SIGALRM, raise_stop)
    try:
        with pytest.raises(Stop):
            signal.setitimer(signal.ITIMER_REAL, 0.1)
            quelm_py.calculate(*FORMALDEHYDE, **NEVER_CONVERGING)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0.0)
        signal.signal(signal.SIGALRM, previous)
    assert quelm_py.calculate(*WATER).converged
