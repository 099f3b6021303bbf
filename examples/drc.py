"""Born–Oppenheimer dynamics of water released from a stretched O–H bond (PM6, NVE)."""

import quelm_py

atomic_numbers = [8, 1, 1]
coordinates = [  # Å: one hydrogen pulled out, so that the molecule vibrates from rest
    [0.0000, 0.0000, 0.1173],
    [0.0000, 0.8300, -0.5000],
    [0.0000, -0.7572, -0.4692],
]

# 40 steps of 0.5 fs at constant energy, every fifth one recorded.
run = quelm_py.drc(
    atomic_numbers,
    coordinates,
    time_step_fs=0.5,
    total_steps=40,
    recording_interval=5,
    use_nddo=True,
)

print("  t (fs)   E_pot (eV)   E_kin (eV)   E_total (eV)   T (K)")
for frame in run.frames:
    print(
        f"{frame.time_fs:8.1f} {frame.potential_energy_ev:12.4f} {frame.kinetic_energy_ev:12.4f} "
        f"{frame.total_energy_ev:14.4f} {frame.temperature_k:8.1f}"
    )
print(f"Largest drift of the total energy {run.max_energy_drift_ev:.2e} eV")
