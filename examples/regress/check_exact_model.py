#!/usr/bin/python3
"""Checks a model of an SMT-LIB 2 problem over Bool, Int and Real exactly, irrational
algebraic numbers included, with sympy as an independent computer-algebra system.

    check_exact_model.py PROBLEM.smt2 MODEL

MODEL holds the model as the front end prints it after sat: a list of (define-fun ...), where
a value may be (root-obj P k), the k-th real root of the polynomial P in increasing order
(k from 1). Each value is put in place of its declaration and every assertion is evaluated
exactly. One line answers:

    sat              every assertion holds
    wrong: WHY       an assertion is false, or the model itself is not one of the problem
    unknown: WHY     something the check cannot decide; never a pass

An equality between numbers holds only when its difference is proven zero (its minimal
polynomial is x); the sign of a difference proven non-zero comes from exact rational
intervals around each root, narrowed until they exclude zero. No floating point decides
anything. Exit status 0 for these three answers, 2 when the check itself cannot run.
"""

import sys
from fractions import Fraction

try:
    import sympy
    from sympy.polys.polyerrors import PolynomialError
except ImportError:
    print("error: sympy is missing (Debian package python3-sympy, run by /usr/bin/python3)")
    sys.exit(2)

# Interval narrowing: each round squares the precision; after the last one a sign that is
# still open is left unknown rather than guessed.
PRECISION_ROUNDS = 8
FIRST_PRECISION_BITS = 16


class Undecided(Exception):
    """The check cannot decide: the answer is unknown."""


class WrongModel(Exception):
    """The model is not a model of the problem."""


class Symbol(str):
    """A symbol, |quoted| or not; plain str is a numeral, decimal or other literal."""


class Keyword(str):
    pass


class Literal(str):
    """A string, hexadecimal or binary literal: outside what this check evaluates."""


def read_sexprs(text):
    """All s-expressions of an SMT-LIB 2 text, comments dropped."""
    stack = [[]]
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
        elif c == ';':
            while i < n and text[i] != '\n':
                i += 1
        elif c == '(':
            stack.append([])
            i += 1
        elif c == ')':
            if len(stack) == 1:
                raise Undecided("unbalanced ')' at offset %d" % i)
            done = stack.pop()
            stack[-1].append(done)
            i += 1
        elif c == '|':
            end = text.find('|', i + 1)
            if end < 0:
                raise Undecided("unterminated |symbol|")
            stack[-1].append(Symbol(text[i + 1:end]))
            i = end + 1
        elif c == '"':
            j = i + 1
            while True:
                j = text.find('"', j)
                if j < 0:
                    raise Undecided("unterminated string literal")
                if j + 1 < n and text[j + 1] == '"':
                    j += 2
                    continue
                break
            stack[-1].append(Literal(text[i:j + 1]))
            i = j + 1
        else:
            j = i
            while j < n and not text[j].isspace() and text[j] not in '();|"':
                j += 1
            token = text[i:j]
            if token[0].isdigit():
                stack[-1].append(token)
            elif token[0] == '#':
                stack[-1].append(Literal(token))
            elif token[0] == ':':
                stack[-1].append(Keyword(token))
            else:
                stack[-1].append(Symbol(token))
            i = j
    if len(stack) != 1:
        raise Undecided("unbalanced '(' at the end")
    return stack[0]


def show(e):
    if isinstance(e, list):
        return "(" + " ".join(show(x) for x in e) + ")"
    if isinstance(e, Symbol) and (e == "" or any(ch in e for ch in " ()|;\"'\n\t")):
        return "|" + e + "|"
    return str(e)


def numeral(token):
    """The exact value of a numeral or decimal."""
    if token.isdigit():
        return sympy.Integer(int(token))
    whole, dot, fraction = token.partition('.')
    if dot and whole.isdigit() and fraction.isdigit():
        return sympy.Rational(int(whole + fraction), 10 ** len(fraction))
    raise Undecided("unreadable number " + token)


# ---- exact signs of algebraic numbers ---------------------------------------------------

_root_intervals = {}


def root_interval(root, bits):
    """Rational bounds (lo, hi) of a real CRootOf, narrower than 2**-bits."""
    key = (root.poly, bits)
    if key not in _root_intervals:
        bounds = root.poly.intervals(eps=Fraction(1, 2 ** bits))
        _root_intervals[key] = [(Fraction(int(a.p), int(a.q)), Fraction(int(b.p), int(b.q)))
                                for (a, b), _ in bounds]
    intervals = _root_intervals[key]
    if root.index >= len(intervals):
        raise Undecided("no real root of index %d in %s" % (root.index, root))
    return intervals[root.index]


class OpenInterval(Exception):
    """The bounds at this precision cannot rule out zero where it matters (a divisor)."""


def interval(v, bits):
    """Rational bounds (lo, hi) of the exact value v, computed over exact fractions."""
    if v.is_Rational:
        q = Fraction(int(v.p), int(v.q))
        return q, q
    if isinstance(v, sympy.CRootOf):
        if not v.is_real:
            raise Undecided("a complex root: " + str(v))
        return root_interval(v, bits)
    if v.is_Add:
        lo = hi = Fraction(0)
        for a in v.args:
            alo, ahi = interval(a, bits)
            lo, hi = lo + alo, hi + ahi
        return lo, hi
    if v.is_Mul:
        lo = hi = Fraction(1)
        for a in v.args:
            alo, ahi = interval(a, bits)
            products = (lo * alo, lo * ahi, hi * alo, hi * ahi)
            lo, hi = min(products), max(products)
        return lo, hi
    if v.is_Pow and v.exp.is_Integer:
        blo, bhi = interval(v.base, bits)
        e = int(v.exp)
        if e < 0:
            if blo <= 0 <= bhi:
                raise OpenInterval()
            blo, bhi = 1 / bhi, 1 / blo
            e = -e
        lo = hi = Fraction(1)
        for _ in range(e):
            products = (lo * blo, lo * bhi, hi * blo, hi * bhi)
            lo, hi = min(products), max(products)
        return lo, hi
    raise Undecided("no exact bounds for " + str(v))


def is_zero(v):
    """Whether v is exactly zero, by its minimal polynomial over the rationals."""
    x = sympy.Dummy('x')
    try:
        p = sympy.minimal_polynomial(v, x, polys=True)
    except (NotImplementedError, PolynomialError, ValueError) as e:
        raise Undecided("no minimal polynomial of %s (%s)" % (v, e))
    return p.degree() == 1 and p.TC() == 0


def sign(v):
    """-1, 0 or 1: the exact sign of a real algebraic number."""
    v = sympy.expand(v)
    if v.is_Rational:
        return (v.p > 0) - (v.p < 0)
    proven_nonzero = False
    for k in range(PRECISION_ROUNDS):
        try:
            lo, hi = interval(v, FIRST_PRECISION_BITS << k)
        except OpenInterval:
            continue
        if lo > 0:
            return 1
        if hi < 0:
            return -1
        if not proven_nonzero:
            if is_zero(v):
                return 0
            proven_nonzero = True
    raise Undecided("the sign of %s stays open at %d bits" %
                    (v, FIRST_PRECISION_BITS << (PRECISION_ROUNDS - 1)))


def floor(v):
    if v.is_Rational:
        return sympy.floor(v)
    lo, hi = interval(v, FIRST_PRECISION_BITS)
    # n <= lo <= v; the exact sign settles on which side of each integer up to hi v lies.
    n = lo.numerator // lo.denominator
    while n + 1 <= hi and sign(v - (n + 1)) >= 0:
        n += 1
    return sympy.Integer(n)


# ---- the values of terms ----------------------------------------------------------------

def polynomial(e, variable):
    """The sympy expression of a root-obj polynomial, in its one variable."""
    if isinstance(e, Symbol):
        if variable[0] is None:
            variable[0] = e
        elif variable[0] != e:
            raise WrongModel("root-obj polynomial in two variables: %s, %s" % (variable[0], e))
        return sympy.Symbol('x')
    if isinstance(e, str) and not isinstance(e, (Keyword, Literal)):
        return numeral(e)
    if isinstance(e, list) and e and isinstance(e[0], Symbol):
        args = [polynomial(a, variable) for a in e[1:]]
        op = e[0]
        if op == '+' and args:
            return sympy.Add(*args)
        if op == '*' and args:
            return sympy.Mul(*args)
        if op == '-' and len(args) == 1:
            return -args[0]
        if op == '-' and args:
            return args[0] - sympy.Add(*args[1:])
        if op == '/' and len(args) == 2 and args[1].is_Rational and args[1] != 0:
            return args[0] / args[1]
        if op == '^' and len(args) == 2 and args[1].is_Integer and args[1] >= 0:
            return args[0] ** args[1]
    raise WrongModel("not a root-obj polynomial: " + show(e))


def root_obj(e):
    if len(e) != 3 or not isinstance(e[2], str) or not e[2].isdigit():
        raise WrongModel("not a root-obj: " + show(e))
    p = sympy.Poly(polynomial(e[1], [None]), sympy.Symbol('x'))
    k = int(e[2])
    if p.degree() < 1 or p.is_zero:
        raise WrongModel("root-obj of a constant: " + show(e))
    if sympy.degree(sympy.gcd(p, p.diff())) > 0:
        # With a repeated root, counting roots with or without multiplicity gives other numbers.
        raise Undecided("root-obj of a polynomial with a repeated root: " + show(e))
    real_roots = p.count_roots()
    if not 1 <= k <= real_roots:
        raise WrongModel("root-obj index %d, but the polynomial has %d real roots: %s" %
                         (k, real_roots, show(e)))
    # The real roots in increasing order, counted from 0.
    return sympy.CRootOf(p.as_expr(), k - 1, radicals=False)


def is_number(v):
    return isinstance(v, sympy.Expr)


def numbers(op, vals):
    for v in vals:
        if not is_number(v):
            raise WrongModel("%s of a non-number" % op)
    return vals


def booleans(op, vals):
    for v in vals:
        if not isinstance(v, bool):
            raise WrongModel("%s of a non-Boolean" % op)
    return vals


def equal(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        if not (isinstance(a, bool) and isinstance(b, bool)):
            raise WrongModel("= of a Boolean and a number")
        return a == b
    return sign(a - b) == 0


def divide_integers(m, n):
    """SMT-LIB's div and mod: the remainder is never negative."""
    if not (m.is_Integer and n.is_Integer):
        raise Undecided("div or mod of a non-integer")
    if n == 0:
        raise Undecided("div or mod by zero, which the model does not interpret")
    r = m % abs(n)
    return (m - r) / n, r


class Evaluator:
    def __init__(self, functions):
        # name -> (parameter names, body) for every definition, the model's and the problem's
        self.functions = functions

    def value(self, e, scope):
        if isinstance(e, list):
            return self.application(e, scope)
        if isinstance(e, Symbol):
            if e in scope:
                return scope[e]
            if e == 'true':
                return True
            if e == 'false':
                return False
            return self.call(e, [])
        if isinstance(e, (Keyword, Literal)):
            raise Undecided("a literal outside Bool, Int and Real: " + e)
        return numeral(e)

    def call(self, name, args):
        if name not in self.functions:
            # Every declared name has a definition by now: this is a theory's own constant.
            raise Undecided("the symbol %s, outside Bool, Int and Real" % name)
        params, body = self.functions[name]
        if len(params) != len(args):
            raise WrongModel("%s applied to %d arguments, defined with %d" %
                             (name, len(args), len(params)))
        return self.value(body, dict(zip(params, args)))

    def connective(self, op, items, scope, absorbing):
        """and/or: one absorbing operand decides even where another stays unknown."""
        undecided = None
        for item in items:
            try:
                v = self.value(item, scope)
            except Undecided as u:
                undecided = undecided or u
                continue
            booleans(op, [v])
            if v == absorbing:
                return absorbing
        if undecided:
            raise undecided
        return not absorbing

    def application(self, e, scope):
        if not e:
            raise WrongModel("empty application ()")
        head = e[0]
        if isinstance(head, list):
            if len(head) >= 2 and head[0] == '_':
                raise Undecided("indexed operator " + show(head))
            if len(head) == 3 and head[0] == 'as':
                raise Undecided("qualified term " + show(head))
            raise WrongModel("not an operator: " + show(head))
        rest = e[1:]
        if head == 'let':
            if len(e) != 3 or not isinstance(e[1], list):
                raise WrongModel("bad let: " + show(e))
            inner = dict(scope)
            for binding in e[1]:
                if not (isinstance(binding, list) and len(binding) == 2):
                    raise WrongModel("bad let binding: " + show(binding))
                inner[binding[0]] = self.value(binding[1], scope)
            return self.value(e[2], inner)
        if head == '!':
            return self.value(e[1], scope)
        if head in ('forall', 'exists'):
            raise Undecided("a quantifier")
        if head == 'and':
            return self.connective('and', rest, scope, False)
        if head == 'or':
            return self.connective('or', rest, scope, True)
        if head == 'ite':
            if len(rest) != 3:
                raise WrongModel("ite takes 3 arguments: " + show(e))
            condition = booleans('ite', [self.value(rest[0], scope)])[0]
            return self.value(rest[1] if condition else rest[2], scope)
        if head == 'root-obj':
            return root_obj(e)
        vals = [self.value(a, scope) for a in rest]
        if head == 'not' and len(vals) == 1:
            return not booleans('not', vals)[0]
        if head == '=>' and vals:
            booleans('=>', vals)
            result = vals[-1]
            for v in reversed(vals[:-1]):
                result = (not v) or result
            return result
        if head == 'xor' and vals:
            result = False
            for v in booleans('xor', vals):
                result = result != v
            return result
        if head == '=' and len(vals) >= 2:
            return all(equal(a, b) for a, b in zip(vals, vals[1:]))
        if head == 'distinct' and len(vals) >= 2:
            return all(not equal(vals[i], vals[j])
                       for i in range(len(vals)) for j in range(i + 1, len(vals)))
        comparisons = {'<': lambda s: s < 0, '<=': lambda s: s <= 0,
                       '>': lambda s: s > 0, '>=': lambda s: s >= 0}
        if head in comparisons and len(vals) >= 2:
            numbers(head, vals)
            return all(comparisons[head](sign(a - b)) for a, b in zip(vals, vals[1:]))
        if head == '+' and vals:
            return sympy.Add(*numbers('+', vals))
        if head == '*' and vals:
            return sympy.Mul(*numbers('*', vals))
        if head == '-' and len(vals) == 1:
            return -numbers('-', vals)[0]
        if head == '-' and vals:
            numbers('-', vals)
            return vals[0] - sympy.Add(*vals[1:])
        if head == '/' and len(vals) >= 2:
            numbers('/', vals)
            result = vals[0]
            for d in vals[1:]:
                if sign(d) == 0:
                    raise Undecided("division by zero, which the model does not interpret")
                result = result / d
            return result
        if head == 'div' and len(vals) >= 2:
            result = numbers('div', vals)[0]
            for d in vals[1:]:
                result = divide_integers(result, d)[0]
            return result
        if head == 'mod' and len(vals) == 2:
            return divide_integers(*numbers('mod', vals))[1]
        if head == 'abs' and len(vals) == 1:
            v = numbers('abs', vals)[0]
            return -v if sign(v) < 0 else v
        if head == 'to_real' and len(vals) == 1:
            return numbers('to_real', vals)[0]
        if head == 'to_int' and len(vals) == 1:
            return floor(numbers('to_int', vals)[0])
        if head == 'is_int' and len(vals) == 1:
            v = numbers('is_int', vals)[0]
            return sign(v - floor(v)) == 0
        if head in self.functions:
            return self.call(head, vals)
        raise Undecided("operator " + head + " with %d arguments" % len(vals))


# ---- the problem and the model ----------------------------------------------------------

SORTS = ('Bool', 'Int', 'Real')
IGNORED = ('set-logic', 'set-info', 'set-option', 'get-model', 'get-value', 'get-info',
           'get-assignment', 'get-option', 'echo', 'exit')


def parameters(params, where):
    names = []
    for p in params:
        if not (isinstance(p, list) and len(p) == 2 and isinstance(p[0], Symbol)):
            raise WrongModel("bad parameter in " + where)
        if p[1] not in SORTS:
            raise Undecided("a parameter of sort %s in %s" % (show(p[1]), where))
        names.append(p[0])
    return names


def check(problem_text, model_text):
    """('sat' | 'wrong' | 'unknown', why) for the model of the problem."""
    try:
        return check_or_raise(problem_text, model_text)
    except WrongModel as w:
        return 'wrong', str(w)
    except Undecided as u:
        return 'unknown', str(u)
    except RecursionError:
        return 'unknown', "a term nested too deeply"


def check_or_raise(problem_text, model_text):
    declared = {}  # name -> (argument sorts, sort)
    functions = {}
    assertions = []
    checks = 0
    for c in read_sexprs(problem_text):
        if not (isinstance(c, list) and c and isinstance(c[0], Symbol)):
            raise Undecided("not a command: " + show(c))
        head = c[0]
        if head in IGNORED:
            continue
        if head == 'declare-const' and len(c) == 3:
            declared[c[1]] = ([], c[2])
        elif head == 'declare-fun' and len(c) == 4 and isinstance(c[2], list):
            declared[c[1]] = (c[2], c[3])
        elif head == 'define-fun' and len(c) == 5 and isinstance(c[2], list):
            if c[3] not in SORTS:
                raise Undecided("a definition of sort " + show(c[3]))
            functions[c[1]] = (parameters(c[2], c[1]), c[4])
        elif head == 'assert' and len(c) == 2:
            assertions.append(c[1])
        elif head == 'check-sat':
            checks += 1
        else:
            # push/pop, assumptions, new sorts: which assertions the model answers is unclear.
            raise Undecided("the command " + head)
    if checks != 1:
        raise Undecided("%d check-sat commands, not one" % checks)
    for name, (args, sort) in declared.items():
        if sort not in SORTS or any(a not in SORTS for a in args):
            raise Undecided("%s has a sort outside Bool, Int and Real" % name)

    model = read_sexprs(model_text)
    if len(model) != 1 or not isinstance(model[0], list):
        raise WrongModel("the model is not one list of definitions")
    defined = set()
    for d in model[0]:
        if not (isinstance(d, list) and len(d) == 5 and d[0] == 'define-fun'
                and isinstance(d[2], list)):
            raise WrongModel("not a definition: " + show(d))
        name = d[1]
        if name not in declared:
            raise WrongModel("the model defines %s, which is not declared" % name)
        args, sort = declared[name]
        params = parameters(d[2], name)
        if [p[1] for p in d[2]] != list(args) or d[3] != sort:
            raise WrongModel("the model gives %s another sort than its declaration" % name)
        if name in defined:
            raise WrongModel("the model defines %s twice" % name)
        defined.add(name)
        functions[name] = (params, d[4])
    for name in declared:
        if name not in defined:
            raise WrongModel("the model has no definition of " + name)

    evaluator = Evaluator(functions)
    for name, (args, sort) in declared.items():
        if args:
            continue
        v = evaluator.call(name, [])
        if sort == 'Bool' and not isinstance(v, bool):
            raise WrongModel("%s is Bool, its value is not" % name)
        if sort != 'Bool' and not is_number(v):
            raise WrongModel("%s is %s, its value is not a number" % (name, sort))
        if sort == 'Int' and sign(v - floor(v)) != 0:
            raise WrongModel("%s is Int, its value %s is not an integer" % (name, v))
    for n, a in enumerate(assertions, 1):
        if evaluator.value(a, {}) is not True:
            return 'wrong', "assertion %d is false: %s" % (n, show(a)[:200])
    return 'sat', ""


def main(argv):
    if len(argv) != 3:
        print("usage: check_exact_model.py PROBLEM.smt2 MODEL")
        return 2
    try:
        with open(argv[1], encoding='utf-8') as f:
            problem = f.read()
        with open(argv[2], encoding='utf-8') as f:
            model = f.read()
    except OSError as e:
        print("error: " + str(e))
        return 2
    sys.setrecursionlimit(20000)
    verdict, why = check(problem, model)
    print(verdict + (": " + why if why else ""))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
