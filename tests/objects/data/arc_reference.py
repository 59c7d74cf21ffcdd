#!/usr/bin/env python3
"""Reference values for the three-point arcs of tests/objects/arc_test.cpp.

sympy gives the exact circumcentre of A, B, C; the start and end angles are atan2 in sketch
coordinates (y down), and the arc runs from its start through increasing angles to its end
and must pass through B: when the increasing sweep from A reaches B before C the arc starts at
A (circular flag +1), otherwise it starts at C (flag -1).

Run:  python3 tests/objects/data/arc_reference.py
"""
from sympy import Point, Triangle, atan2, pi, N, Rational as R

CASES = [
    ((0, 0), (50, -50), (100, 0)),
    ((100, 0), (50, -50), (0, 0)),
    ((0, 0), (50, 50), (100, 0)),
    ((-30, 7), (4, 19), (11, -40)),
    ((3, 200), (-150, 10), (140, -90)),
    ((R(1, 2), R(-7, 3)), (200, 1), (-5, 60)),
    # Chords off horizontal or vertical by rounding only: points on circles at multiples of pi/2,
    # taken exactly as the doubles the engine sees.
    ((600, 30), (200, R(29.999999999999975)), (400, 250)),
    ((R(-119.99999999999999), 325), (-120, -175), (R(118.8341222814015), R(148.8800516653349))),
]

def fmt(v):
    return format(float(N(v, 30)), '.17g')

def norm(a):
    while a < 0:
        a += 2 * pi
    while a >= 2 * pi:
        a -= 2 * pi
    return a

for a, b, c in CASES:
    A, B, C = Point(*a), Point(*b), Point(*c)
    O = Triangle(A, B, C).circumcenter
    r = A.distance(O)
    ang = lambda P: atan2(P.y - O.y, P.x - O.x)
    aa, ab, ac = ang(A), ang(B), ang(C)
    passes = norm(ab - aa) < norm(ac - aa)
    start, end, flag = (aa, ac, 1) if passes else (ac, aa, -1)
    print('{{%s, %s}, {%s, %s}, {%s, %s}, %s, %s, %s, %s, %s, %d},' % (
        fmt(A.x), fmt(A.y), fmt(B.x), fmt(B.y), fmt(C.x), fmt(C.y), fmt(O.x), fmt(O.y), fmt(r),
        fmt(start), fmt(end), flag))
