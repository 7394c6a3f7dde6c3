#!/usr/bin/env python3
"""tools/wdl_fit.py: fits the win/draw/loss model of eval/wdl.cpp to self-play games.

Reads the games tools/wdl_selfplay.js wrote (one JSON line per game) and fits, by maximum
likelihood over every recorded position of the fitting games,

    P(win)  = 1 / (1 + exp((a(x) - s) / b(x)))
    P(loss) = 1 / (1 + exp((a(x) + s) / b(x)))      P(draw) = 1 - P(win) - P(loss)

where s is the mover's score in centipawns and x the material on the board (pawn 1, minor 3,
rook 5, queen 9, both sides) divided by 78, clamped to the range the games cover; a and b are
cubics in x. A fifth of the games (every fifth game of the file) is held out of the fit; on
those the model's Brier score is compared with three baselines: one fixed draw rate with wins
and losses equally likely, a fixed draw rate whose decisive share a logistic of the score splits,
and the same logistic model with a and b constant (the score alone). Games ended by the ply cap
and positions with mate scores or no score are left out.

    python3 tools/wdl_fit.py --games build/wdl/selfplay_nodes.jsonl [--check build/wdl/selfplay_tc.jsonl]
        [--write-cpp eval/wdl.cpp] [--svg docs/wdl_fit.svg] [--report build/wdl/fit_report.md]

--check gives games at another control (not fitted): the fitted model and the baselines are
scored on them too. Python 3 standard library only.
"""
import argparse
import json
import math
import re
import sys

MATERIAL_SCALE = 78.0
SCORE_CLAMP = 3000  # larger scores say nothing more about the result
BIN_CP = 4  # scores are binned this finely for the fit only; the Brier scores use exact scores


def load_games(path):
    games = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line:
                games.append(json.loads(line))
    return games


def positions_of(game):
    """(score, material, outcome) per position, the outcome from the mover's view: 0 win, 1 draw,
    2 loss; None for a game the ply cap ended."""
    if game.get("reason") == "adjudicated at ply cap" or game["result"] not in ("1-0", "0-1", "1/2-1/2"):
        return None
    fen = game["opening"]
    white_first = fen == "startpos" or fen.split()[1] == "w"
    out = []
    for i, (score, kind, material, _move) in enumerate(game["plies"]):
        if score is None or kind != "cp":
            continue
        mover_white = (i % 2 == 0) == white_first
        if game["result"] == "1/2-1/2":
            outcome = 1
        else:
            outcome = 0 if (game["result"] == "1-0") == mover_white else 2
        out.append((max(-SCORE_CLAMP, min(SCORE_CLAMP, score)), material, outcome))
    return out


def split_games(games):
    train, held, capped = [], [], 0
    for i, g in enumerate(games):
        p = positions_of(g)
        if p is None:
            capped += 1
            continue
        (held if i % 5 == 4 else train).append(p)
    return train, held, capped


def flatten(groups):
    return [p for g in groups for p in g]


def sigmoid(z):
    if z >= 0:
        return 1.0 / (1.0 + math.exp(-z))
    e = math.exp(z)
    return e / (1.0 + e)


class Model:
    """a(x) and b(x) polynomials of the given degree; x = clamp(material, lo, hi) / 78."""

    def __init__(self, degree, lo, hi):
        self.degree, self.lo, self.hi = degree, lo, hi
        self.a = [150.0] + [0.0] * degree
        self.b = [80.0] + [0.0] * degree

    def x(self, material):
        return min(max(material, self.lo), self.hi) / MATERIAL_SCALE

    def ab(self, material):
        x = self.x(material)
        a = sum(c * x ** k for k, c in enumerate(self.a))
        b = sum(c * x ** k for k, c in enumerate(self.b))
        return max(a, 1.0), max(b, 1.0)

    def predict(self, score, material):
        a, b = self.ab(material)
        w = sigmoid((score - a) / b)
        l = sigmoid((-score - a) / b)
        return w, max(1.0 - w - l, 0.0), l


def bin_positions(positions):
    cells = {}
    for s, m, o in positions:
        key = (BIN_CP * round(s / BIN_CP), m)
        c = cells.setdefault(key, [0, 0, 0])
        c[o] += 1
    return [(s, m, c) for (s, m), c in cells.items()]


def cell_terms(model, s, m):
    """Probabilities (w, d, l) of a cell and their derivatives by every parameter (a's, then b's)."""
    n = model.degree + 1
    x = model.x(m)
    powers = [x ** k for k in range(n)]
    a = max(sum(c * p for c, p in zip(model.a, powers)), 1.0)
    b = max(sum(c * p for c, p in zip(model.b, powers)), 1.0)
    u, v = (s - a) / b, (-s - a) / b
    w, l = sigmoid(u), sigmoid(v)
    sw, sl = w * (1 - w), l * (1 - l)
    # d u / d a = d v / d a = -1 / b; d u / d b = -u / b, d v / d b = -v / b.
    dw = [-sw / b * p for p in powers] + [-sw * u / b * p for p in powers]
    dl = [-sl / b * p for p in powers] + [-sl * v / b * p for p in powers]
    dd = [-(x1 + x2) for x1, x2 in zip(dw, dl)]
    return (w, 1.0 - w - l, l), (dw, dd, dl)


def log_loss(model, cells):
    t = 0.0
    for s, m, counts in cells:
        p, _ = cell_terms(model, s, m)
        t -= sum(n * math.log(max(q, 1e-12)) for n, q in zip(counts, p) if n)
    return t


def solve(matrix, vector):
    """Gaussian elimination with partial pivoting, for the small normal equations."""
    n = len(vector)
    a = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        for r in range(n):
            if r != c and a[c][c] != 0:
                f = a[r][c] / a[c][c]
                for k in range(c, n + 1):
                    a[r][k] -= f * a[c][k]
    return [a[i][n] / a[i][i] if a[i][i] else 0.0 for i in range(n)]


def fit(model, cells, steps=40):
    """Maximum likelihood by Fisher scoring (Newton's method with the expected Hessian of the
    multinomial), halving a step that does not lower the log-loss. Returns the mean log-loss."""
    count = sum(sum(c) for _, _, c in cells)
    k = 2 * (model.degree + 1)
    loss = log_loss(model, cells)
    for _ in range(steps):
        grad = [0.0] * k
        fisher = [[0.0] * k for _ in range(k)]
        for s, m, counts in cells:
            p, dp = cell_terms(model, s, m)
            total = sum(counts)
            for j in range(3):
                q = max(p[j], 1e-9)
                g = dp[j]
                if counts[j]:
                    f = counts[j] / q
                    for i in range(k):
                        grad[i] += f * g[i]
                f = total / q
                for i in range(k):
                    if g[i] == 0.0:
                        continue
                    fi = f * g[i]
                    row = fisher[i]
                    for j2 in range(k):
                        row[j2] += fi * g[j2]
        for i in range(k):
            fisher[i][i] *= 1.0 + 1e-9
        step = solve(fisher, grad)
        old = (list(model.a), list(model.b))
        scale = 1.0
        while scale > 1e-4:
            params = [x + scale * d for x, d in zip(old[0] + old[1], step)]
            model.a, model.b = params[: model.degree + 1], params[model.degree + 1:]
            new = log_loss(model, cells)
            if new <= loss:
                break
            scale /= 2
        else:
            model.a, model.b = old
            break
        done = loss - new < 1e-7 * count
        loss = new
        if done:
            break
    return loss / count


def brier(predict, positions):
    total = 0.0
    for s, m, o in positions:
        p = predict(s, m)
        total += sum((p[k] - (1.0 if k == o else 0.0)) ** 2 for k in range(3))
    return total / len(positions)


def game_sums(predict, games):
    """Per game: (sum of the Brier terms of its positions, number of positions)."""
    return [(brier(predict, g) * len(g), len(g)) for g in games if g]


def bootstrap_gap(a, b, rounds=1000, seed=5):
    """95% interval of Brier(a) - Brier(b) over games drawn with replacement (positions of one game
    move together, as they are not independent)."""
    import random
    rng = random.Random(seed)
    gaps = []
    for _ in range(rounds):
        pick = [rng.randrange(len(a)) for _ in range(len(a))]
        n = sum(a[i][1] for i in pick)
        gaps.append((sum(a[i][0] for i in pick) - sum(b[i][0] for i in pick)) / n)
    gaps.sort()
    return gaps[int(0.025 * rounds)], gaps[int(0.975 * rounds) - 1]


def fit_split_logistic(positions, draw):
    """Fixed draw rate; the decisive share split by a logistic of the score, width c (1-D search)."""
    def nll(c):
        t = 0.0
        for s, _m, o in positions:
            w = (1 - draw) * sigmoid(s / c)
            p = (w, draw, (1 - draw) - w)[o]
            t -= math.log(max(p, 1e-12))
        return t
    lo, hi = 10.0, 2000.0
    for _ in range(40):  # golden-section search
        m1, m2 = lo + (hi - lo) * 0.382, lo + (hi - lo) * 0.618
        if nll(m1) < nll(m2):
            hi = m2
        else:
            lo = m1
    return (lo + hi) / 2


def percentile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(q * len(v)))]


def write_cpp(path, model, facts):
    text = open(path).read()
    fmt = lambda cs: ", ".join(f"{c:.4f}" for c in cs)
    block = (
        "// WDL_FIT_BEGIN\n"
        f"// Fitted by tools/wdl_fit.py to {facts}.\n"
        f"constexpr double WdlA[4] = {{{fmt(model.a)}}};  // centre: a(x) = A0 + A1 x + A2 x^2 + A3 x^3\n"
        f"constexpr double WdlB[4] = {{{fmt(model.b)}}};  // width:  b(x) likewise\n"
        f"constexpr int WdlMaterialLow = {model.lo}, WdlMaterialHigh = {model.hi};  // the material range the games covered\n"
        "// WDL_FIT_END"
    )
    new, n = re.subn(r"// WDL_FIT_BEGIN.*?// WDL_FIT_END", lambda _m: block, text, flags=re.S)
    if n != 1:
        sys.exit(f"{path}: no WDL_FIT_BEGIN/END markers")
    open(path, "w").write(new)


def calibration_rows(model, positions, lo_m, hi_m, width=50, span=600):
    """Per score bucket: (centre, n, observed w d l, predicted mean w d l)."""
    buckets = {}
    for s, m, o in positions:
        if not (lo_m <= m <= hi_m):
            continue
        c = max(-span, min(span, width * round(s / width)))
        b = buckets.setdefault(c, [0, [0, 0, 0], [0.0, 0.0, 0.0]])
        b[0] += 1
        b[1][o] += 1
        p = model.predict(s, m)
        for k in range(3):
            b[2][k] += p[k]
    rows = []
    for c in sorted(buckets):
        n, obs, pred = buckets[c]
        rows.append((c, n, [x / n for x in obs], [x / n for x in pred]))
    return rows


def write_svg(path, model, positions, title):
    panels = [(60, 78, "material 60-78 (opening, middle game)"), (30, 59, "material 30-59"), (0, 29, "material up to 29 (endgame)")]
    pw, ph, ml, mt, gap = 300, 220, 50, 50, 40
    width = ml + len(panels) * (pw + gap)
    height = mt + ph + 80
    colours = ("#2a7d2a", "#808080", "#c03030")
    names = ("win", "draw", "loss")
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" font-family="sans-serif" font-size="11">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{ml}" y="20" font-size="13">{title}</text>']
    span = 600
    for i, (lo, hi, label) in enumerate(panels):
        x0 = ml + i * (pw + gap)
        y0 = mt
        X = lambda s: x0 + (s + span) / (2 * span) * pw
        Y = lambda p: y0 + ph - p * ph
        out.append(f'<rect x="{x0}" y="{y0}" width="{pw}" height="{ph}" fill="none" stroke="#444"/>')
        out.append(f'<text x="{x0}" y="{y0 - 6}">{label}</text>')
        for s in range(-span, span + 1, 200):
            out.append(f'<line x1="{X(s):.1f}" y1="{y0 + ph}" x2="{X(s):.1f}" y2="{y0 + ph + 4}" stroke="#444"/>')
            out.append(f'<text x="{X(s):.1f}" y="{y0 + ph + 16}" text-anchor="middle">{s}</text>')
        for p in (0, 0.25, 0.5, 0.75, 1):
            out.append(f'<line x1="{x0}" y1="{Y(p):.1f}" x2="{x0 + pw}" y2="{Y(p):.1f}" stroke="#ddd"/>')
            if i == 0:
                out.append(f'<text x="{x0 - 6}" y="{Y(p) + 4:.1f}" text-anchor="end">{p:g}</text>')
        inside = [p for p in positions if abs(p[0]) <= span]
        rows = [r for r in calibration_rows(model, inside, lo, hi) if r[1] >= 20]
        for k in range(3):
            pts = " ".join(f"{X(c):.1f},{Y(pred[k]):.1f}" for c, _n, _o, pred in rows)
            out.append(f'<polyline points="{pts}" fill="none" stroke="{colours[k]}" stroke-width="1.5"/>')
            for c, n, obs, _p in rows:
                out.append(f'<circle cx="{X(c):.1f}" cy="{Y(obs[k]):.1f}" r="{2 + min(3, math.log10(n)):.1f}" fill="{colours[k]}" fill-opacity="0.6"/>')
        out.append(f'<text x="{x0 + pw / 2}" y="{y0 + ph + 32}" text-anchor="middle">score of the side to move (cp), buckets of 50</text>')
    lx = ml
    for k in range(3):
        out.append(f'<circle cx="{lx + 6}" cy="{height - 18}" r="4" fill="{colours[k]}"/>')
        out.append(f'<text x="{lx + 14}" y="{height - 14}">{names[k]}: dots observed, line predicted</text>')
        lx += 230
    out.append("</svg>")
    open(path, "w").write("\n".join(out) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--games", nargs="+", required=True)
    ap.add_argument("--check", nargs="*", default=[])
    ap.add_argument("--write-cpp")
    ap.add_argument("--svg")
    ap.add_argument("--report")
    ap.add_argument("--steps", type=int, default=40)
    args = ap.parse_args()

    games = [g for p in args.games for g in load_games(p)]
    train_games, held_games, capped = split_games(games)
    train, held = flatten(train_games), flatten(held_games)
    materials = [m for _s, m, _o in train]
    lo = max(1, percentile(materials, 0.01))
    hi = min(78, percentile(materials, 0.999))

    model = Model(3, lo, hi)
    cells = bin_positions(train)
    loss = fit(model, cells, args.steps)
    score_only = Model(0, lo, hi)
    loss0 = fit(score_only, cells, args.steps)
    draw = sum(1 for _s, _m, o in train if o == 1) / len(train)
    width = fit_split_logistic(train, draw)

    predictors = {
        "fitted model (score and material)": model.predict,
        "logistic in the score alone": score_only.predict,
        "fixed draw rate, decisive share split by the score": lambda s, m: ((1 - draw) * sigmoid(s / width), draw, (1 - draw) * sigmoid(-s / width)),
        "fixed draw rate (wins = losses)": lambda s, m: ((1 - draw) / 2, draw, (1 - draw) / 2),
    }
    lines = []
    say = lambda t="": (print(t), lines.append(t))
    say(f"Games read: {len(games)}; ended by the ply cap and left out: {capped}.")
    say(f"Fit: {len(train_games)} games, {len(train)} positions; held out: {len(held_games)} games, {len(held)} positions.")
    say(f"Draw rate of the fitting positions: {draw:.3f}; material range {lo}-{hi}.")
    say(f"Mean log-loss per position: model {loss:.4f}, score alone {loss0:.4f}.")
    say(f"a = {', '.join(f'{c:.2f}' for c in model.a)}; b = {', '.join(f'{c:.2f}' for c in model.b)}")
    say(f"score alone: a = {score_only.a[0]:.2f}, b = {score_only.b[0]:.2f}; split width {width:.1f}")
    say()
    sets = [("held-out games", held, held_games)]
    for path in args.check:
        cg = [p for g in load_games(path) if (p := positions_of(g)) is not None]
        sets.append((f"{path} ({len(cg)} games)", flatten(cg), cg))
    say("| Positions | " + " | ".join(predictors) + " |")
    say("|---|" + "---|" * len(predictors))
    for name, pos, _groups in sets:
        if not pos:
            continue
        say(f"| {name}, {len(pos)} positions | " + " | ".join(f"{brier(f, pos):.4f}" for f in predictors.values()) + " |")
    say()
    say("Brier score of the model minus each baseline, with a 95% interval from resampling whole games:")
    names = list(predictors)
    for name, pos, groups in sets:
        if not pos:
            continue
        ours = game_sums(predictors[names[0]], groups)
        for other in names[1:]:
            theirs = game_sums(predictors[other], groups)
            lo_gap, hi_gap = bootstrap_gap(ours, theirs)
            gap = sum(x for x, _ in ours) / len(pos) - sum(x for x, _ in theirs) / len(pos)
            say(f"  {name}: against {other}: {gap:+.4f} [{lo_gap:+.4f}, {hi_gap:+.4f}]")
    say()
    say("Calibration on the held-out games (all material): score bucket, positions, observed w/d/l, predicted w/d/l")
    for c, n, o, p in calibration_rows(model, held, 0, 78, width=100):
        say(f"  {c:+5d} {n:6d}  {o[0]:.3f} {o[1]:.3f} {o[2]:.3f}   {p[0]:.3f} {p[1]:.3f} {p[2]:.3f}")
    for name, pos, _groups in sets[1:]:
        say(f"Calibration on {name}:")
        for c, n, o, p in calibration_rows(model, pos, 0, 78, width=200):
            say(f"  {c:+5d} {n:6d}  {o[0]:.3f} {o[1]:.3f} {o[2]:.3f}   {p[0]:.3f} {p[1]:.3f} {p[2]:.3f}")

    if args.write_cpp:
        write_cpp(args.write_cpp, model, f"{len(train_games)} self-play games ({len(train)} positions)")
    if args.svg:
        write_svg(args.svg, model, held, f"tarsel WDL model on {len(held_games)} held-out self-play games ({len(held)} positions)")
    if args.report:
        open(args.report, "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
