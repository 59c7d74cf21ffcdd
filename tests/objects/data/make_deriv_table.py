#!/usr/bin/env python3
"""Writes deriv_sympy_table.inc: exact derivatives of the test functions at sample points,
computed by SymPy. Run once; the output is committed and the test does not need Python.

Functions are written in the test notation of expr_test_objects.h: x, digits, pi, e, + - * / ^,
'-' in operand position as negation, '~' the negation token before a literal, function names
with '(' (ln natural, log base 10, Arcsin..., sgn, round, trunc), units cm and deg, and R0 for a
measurement whose value is 3.5 (dimensionless, 0 derivative).
"""
import re
import sympy as sp

X = sp.Symbol('x', real=True)
PX_PER_CM = 100 * 0.39370078740157477
RAD_PER_DEG = 0.017453292519943334
PI = sp.Float('3.1415926535898', 30)
E = sp.Float('2.7182818284591', 30)

FUNCTIONS = [
    # D rules
    "x+3", "x*sin(x)", "x^5", "x^x", "2^x", "x/4", "sin(x)/x", "x", "7", "x+2cm",
    "x*30deg", "x*R0", "cos(x)", "sin(x^2)", "tan(x)", "abs(x^3-2)", "ln(x)", "log(x)",
    "-(x^3)", "Arcsin(x/3)", "Arccos(x/3)", "Arctan(x^2)", "sqrt(x)", "round(x)*x",
    "sgn(x)*x^2", "trunc(x)+x",
    # plus and minus
    "x+2+3", "x+x", "2*x+x", "x*2+x*3", "x+1/2+1/3", "x/3+x/5", "x^2+x^3+x", "x-3", "x-x^2",
    "0-x", "x^3-x^2-1",
    # times
    "0*x", "x*x", "x^2*x", "x^2*x^3", "(x+1)*(x+2)", "x/2*3", "pi*x*e", "x*sin(x)*cos(x)",
    "(x^2+1)*x*2",
    # divide
    "1/x", "x/(2/x)", "x/~3", "6/(4*x)", "(x^2+x)/x", "(x^3+2*x)/(x^2*3)", "sin(x)/(x^2*cos(x))",
    "(x+1)/(x-1)",
    # power
    "x^~2", "(2*x)^3", "(x^2)^3", "(x+1)^3", "(x+1)^20", "(x^2+x)^4", "x^0*x", "1^x*x",
    "(x*2)^~3", "x^(1/3)", "e^x", "e^(2*x)", "x^pi",
    # negation
    "--x", "-(x+1)", "~3*x", "-x^2",
    # others
    "ln(x^3)", "log(10)*x", "ln(e)*x", "abs(~3)*x", "abs(3)*x", "sqrt(x^2+1)", "0.25*x",
    "0.2*x^2", "log(x^2+1)",
    # negative bases
    "sin(x)*3+sin(x)", "sin(x)+sin(x)*3", "x*sin(x)*sin(x)^2", "2^(x*~2)",
    "sin(x)/(x*~3)", "6/4*x", "x^2-0", "x^2-x^2+x",
    "sqrt(x^2)", "ln(x^2)", "(x^2)^(1/2)", "x*ln(x^2)", "(x^3)^(1/3)", "(x^2)^(1/3)",
]

SAMPLES = [-2.3, -1.7, -0.6, 0.35, 0.8, 1.3, 2.6]

TOKEN = re.compile(r"\s*(Arcsin\(|Arccos\(|Arctan\(|sin\(|cos\(|tan\(|abs\(|sqrt\(|ln\(|log\(|"
                   r"sgn\(|round\(|trunc\(|pi|cm|deg|R0|~?\d+\.?\d*|[-+*/^()ex])")
NAMES = {"Arcsin(": "asin(", "Arccos(": "acos(", "Arctan(": "atan(", "sin(": "sin(",
         "cos(": "cos(", "tan(": "tan(", "abs(": "Abs(", "sqrt(": "sqrt(", "ln(": "log(",
         "log(": "log10(", "sgn(": "sign(", "round(": "ROUND(", "trunc(": "TRUNC("}


class Step(sp.Function):
    """floor with the derivative 0 that it has away from its jumps."""

    def fdiff(self, argindex=1):
        return sp.S.Zero

    def _eval_evalf(self, prec):
        return sp.floor(self.args[0]).evalf(prec)


def to_sympy(text):
    out, pos, prev_operand = [], 0, False
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError(text[pos:])
        t, pos = m.group(1), m.end()
        if t in NAMES:
            out.append(NAMES[t]); prev_operand = False
        elif t == "pi":
            out.append("PI"); prev_operand = True
        elif t == "e":
            out.append("E"); prev_operand = True
        elif t == "x":
            out.append("X"); prev_operand = True
        elif t == "cm":
            out.append("*%r" % PX_PER_CM)
        elif t == "deg":
            out.append("*%r" % RAD_PER_DEG)
        elif t == "R0":
            out.append("3.5"); prev_operand = True
        elif t[0].isdigit() or t[0] == "~":
            out.append("(" + t.replace("~", "-") + ")"); prev_operand = True
        elif t == "-" and not prev_operand:
            out.append("(-1)*"); prev_operand = False
        elif t == "^":
            out.append("**"); prev_operand = False
        else:
            out.append(t); prev_operand = t == ")"
    return sp.sympify("".join(out).replace("log10(", "LOG10("),
                      locals={"X": X, "PI": PI, "E": E, "LOG10": lambda a: sp.log(a, 10),
                              "ROUND": lambda a: Step(a + sp.Rational(1, 2)),
                              "TRUNC": lambda a: sp.sign(a) * Step(sp.Abs(a))})


def odd_root_real(expr):
    # The evaluator takes odd roots of negative bases as real; so does real_root.
    return expr.replace(lambda e: e.is_Pow and e.exp.is_Rational and e.exp.q % 2 == 1 and
                        not e.exp.is_Integer,
                        lambda e: sp.real_root(e.base, e.exp.q) ** e.exp.p)


def main():
    rows = []
    for text in FUNCTIONS:
        f = odd_root_real(to_sympy(text))
        d = sp.diff(f, X)
        kept = 0
        for x in SAMPLES:
            fv = complex(f.subs(X, x).evalf(30))
            dv = d.subs(X, x).evalf(30)
            if dv.has(sp.nan, sp.zoo, sp.oo, -sp.oo, sp.DiracDelta):
                continue
            if not dv.is_number:
                raise SystemExit("no value for the derivative of %s: %s" % (text, dv))
            dv = complex(dv)
            if abs(fv.imag) > 1e-12 or abs(dv.imag) > 1e-12 or abs(dv.real) > 1e12:
                continue
            rows.append('    {"%s", %r, %.17g},' % (text, x, dv.real))
            kept += 1
            if kept == 3:
                break
        if kept == 0:
            raise SystemExit("no sample point for " + text)
    with open(__file__.replace("make_deriv_table.py", "deriv_sympy_table.inc"), "w") as out:
        out.write("// Made by make_deriv_table.py with SymPy %s: function, x, f'(x).\n"
                  % sp.__version__)
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
