"""AM1-BCC partial charges of methanol: AM1 Mulliken charges plus bond charge corrections."""

import quelm_py

atomic_numbers = [6, 8, 1, 1, 1, 1]
coordinates = [  # Å
    [-0.0467, 0.6630, 0.0000],
    [-0.0467, -0.7570, 0.0000],
    [-1.0849, 0.9919, 0.0000],
    [0.4360, 1.0719, 0.8950],
    [0.4360, 1.0719, -0.8950],
    [0.8663, -1.0611, 0.0000],
]

# Charges and corrections are averaged over equivalent atoms: the three methyl hydrogens.
result = quelm_py.am1_bcc(atomic_numbers, coordinates, method="AM1")

print("Atom   AM1 (e)   BCC (e)   AM1-BCC (e)")
for z, q0, dq, q in zip(
    atomic_numbers, result.initial_charges, result.bond_charge_corrections, result.bcc_charges
):
    print(f"{z:4d} {q0:9.4f} {dq:9.4f} {q:13.4f}")
print(f"Total charge        {result.total_charge:.6f} e")
