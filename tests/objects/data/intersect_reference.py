#!/usr/bin/env python3
"""Reference values for the intersection tables of tests/objects/intersect_test.cpp.

Computed exactly with sympy (rational input, exact solving), independently of the engine's
formulas: a line is P0 + t (P1 - P0); line-circle roots are ordered by t; circle-circle choice
+1 is the root on the left of C1->C2 as seen on the screen (y grows downward), i.e. the root
with negative cross product (C2 - C1) x (P - C1).

Run:  python3 tests/objects/data/intersect_reference.py  > /tmp/rows.txt
and paste the rows into the tables.
"""
from sympy import Rational as R, symbols, solve, sqrt, N, Point, Circle, Line, Segment

t, u = symbols('t u', real=True)

def fmt(v):
    return format(float(N(v, 30)), '.17g')

def shape_ok(shape, par):
    if shape == 14:
        return 0 <= par <= 1
    if shape == 13:
        return par >= 0
    return True

def line_line(a, shape1, b, shape2):
    (x0, y0, x1, y1), (u0, v0, u1, v1) = a, b
    sol = solve([x0 + t * (x1 - x0) - (u0 + u * (u1 - u0)),
                 y0 + t * (y1 - y0) - (v0 + u * (v1 - v0))], [t, u], dict=True)
    if not sol or t not in sol[0] or u not in sol[0]:
        return None
    tt, uu = sol[0][t], sol[0][u]
    if not shape_ok(shape1, tt) or not shape_ok(shape2, uu):
        return None
    return (x0 + tt * (x1 - x0), y0 + tt * (y1 - y0))

def line_circle(a, shape, c, choice):
    (x0, y0, x1, y1), (cx, cy, r) = a, c
    roots = solve((x0 + t * (x1 - x0) - cx) ** 2 + (y0 + t * (y1 - y0) - cy) ** 2 - r * r, t)
    roots = sorted([s for s in roots if s.is_real], key=lambda s: float(N(s)))
    if not roots:
        return None
    if len(roots) == 1:
        roots = roots * 2
    tt = roots[0] if choice == 1 else roots[1]
    if not shape_ok(shape, tt):
        return None
    return (x0 + tt * (x1 - x0), y0 + tt * (y1 - y0))

def circle_circle(c1, c2, choice):
    p = symbols('px py', real=True)
    sols = solve([(p[0] - c1[0]) ** 2 + (p[1] - c1[1]) ** 2 - c1[2] ** 2,
                  (p[0] - c2[0]) ** 2 + (p[1] - c2[1]) ** 2 - c2[2] ** 2], p, dict=True)
    pts = [(s[p[0]], s[p[1]]) for s in sols if s[p[0]].is_real and s[p[1]].is_real]
    if not pts:
        return None
    dx, dy = c2[0] - c1[0], c2[1] - c1[1]
    def cross(q):
        return float(N(dx * (q[1] - c1[1]) - dy * (q[0] - c1[0])))
    if len(pts) == 1:
        return pts[0]
    left = [q for q in pts if cross(q) < 0][0]
    right = [q for q in pts if cross(q) > 0][0]
    return left if choice == 1 else right

LINE_LINE = [
    # (L1, shape1, L2, shape2, note)
    ((0, 0, 10, 10), 12, (0, 10, 10, 0), 12, "crossing lines"),
    ((0, 0, 10, 0), 14, (5, -5, 5, 5), 14, "segments crossing at right angles"),
    ((0, 0, 10, 0), 14, (10, -5, 10, 5), 14, "segment end exactly on the other (t = 1)"),
    ((0, 0, 10, 0), 14, (11, -5, 11, 5), 12, "line past the segment's end"),
    ((0, 0, 10, 0), 13, (-3, -5, -3, 5), 12, "line behind the ray's origin"),
    ((0, 0, 10, 0), 13, (0, -5, 0, 5), 12, "ray origin on the line (t = 0)"),
    ((3, 4, 3, 40), 12, (-7, 1, 9, 2), 12, "vertical line with a slanted one"),
    ((0, 0, 10, 0), 12, (0, 5, 10, 5), 12, "parallel lines"),
    ((0, 0, 10, 0), 12, (20, 0, 30, 0), 12, "coincident lines"),
    ((R(1, 3), R(7, 2), R(-17, 5), 9), 14, (-20000, 29000, 25000, -30000), 12, "large line"),
    ((-3000, -3000, 3000, 3000), 14, (-20000, 29000, 25000, -30000), 12, "large line, met"),
    ((0, 0, 10, 10), 12, (3, 0, 3, 1), 13, "ray reaching the line"),
    ((0, 0, 10, 10), 12, (3, 5, 3, 6), 13, "ray pointing away"),
]

LINE_CIRCLE = [
    # (line, shape, circle (cx, cy, r), note)
    ((-100, 0, 100, 0), 12, (0, 0, 50), "horizontal line through the centre"),
    ((100, 0, -100, 0), 12, (0, 0, 50), "the same line the other way"),
    ((0, -100, 0, 100), 12, (0, 0, 50), "vertical line through the centre"),
    ((7, -100, 7, 100), 12, (3, 2, 20), "vertical line off centre"),
    ((-100, -37, 100, 61), 12, (4, 9, 45), "slanted line, |slope| < 1"),
    ((-10, -100, 12, 100), 12, (4, 9, 45), "steep line, |slope| > 1"),
    ((0, 0, 30, 0), 14, (50, 0, 50), "segment reaching only the low root"),
    ((30, 0, 60, 0), 14, (0, 0, 50), "segment reaching only the high root"),
    ((-100, 60, 100, 60), 12, (0, 0, 50), "line missing the circle"),
    ((-100, 50, 100, 50), 12, (0, 0, 50), "tangent line"),
    ((-20000, -19000, 20000, 21000), 12, (15000, -12000, 29000), "large circle"),
]

CIRCLE_CIRCLE = [
    # (circle 1, circle 2, note)
    ((0, 0, 50), (60, 0, 40), "C2 right of C1"),
    ((60, 0, 40), (0, 0, 50), "C2 left of C1"),
    ((0, 0, 30), (0, 40, 30), "C2 below C1"),
    ((3, -7, 25), (-11, 13, 19), "general position"),
    ((0, 0, 50), (100, 0, 50), "touching from outside"),
    ((0, 0, 50), (200, 0, 50), "apart"),
    ((0, 0, 50), (5, 0, 10), "one inside the other"),
    ((0, 0, 50), (0, 0, 50), "equal and concentric"),
    ((-25000, 20000, 28000), (24000, -21000, 29000), "large circles apart"),
    ((-25000, 20000, 28000), (20000, -15000, 30000), "large circles meeting"),
]

if __name__ == '__main__':
    print('// line-line: L1, shape1, L2, shape2, exists, x, y')
    for a, s1, b, s2, note in LINE_LINE:
        p = line_line(a, s1, b, s2)
        vals = ', '.join(fmt(v) for v in a + b)
        res = '0, 0, 0' if p is None else '1, ' + fmt(p[0]) + ', ' + fmt(p[1])
        print(f'{{{{{fmt(a[0])}, {fmt(a[1])}, {fmt(a[2])}, {fmt(a[3])}}}, {s1}, '
              f'{{{fmt(b[0])}, {fmt(b[1])}, {fmt(b[2])}, {fmt(b[3])}}}, {s2}, {res}}}, // {note}')
    print('// line-circle: line, shape, circle, then choice +1 (exists, x, y), choice -1')
    for a, s, c, note in LINE_CIRCLE:
        out = []
        for ch in (1, -1):
            p = line_circle(a, s, c, ch)
            out.append('0, 0, 0' if p is None else '1, ' + fmt(p[0]) + ', ' + fmt(p[1]))
        print(f'{{{{{", ".join(fmt(v) for v in a)}}}, {s}, {{{", ".join(fmt(v) for v in c)}}}, '
              f'{out[0]}, {out[1]}}}, // {note}')
    print('// circle-circle: c1, c2, then choice +1 (exists, x, y), choice -1')
    for c1, c2, note in CIRCLE_CIRCLE:
        out = []
        for ch in (1, -1):
            p = None if c1 == c2 else circle_circle(c1, c2, ch)
            out.append('0, 0, 0' if p is None else '1, ' + fmt(p[0]) + ', ' + fmt(p[1]))
        print(f'{{{{{", ".join(fmt(v) for v in c1)}}}, {{{", ".join(fmt(v) for v in c2)}}}, '
              f'{out[0]}, {out[1]}}}, // {note}')
