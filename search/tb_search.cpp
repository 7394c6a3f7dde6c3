// search/tb_search.cpp: the root filter over the distance-to-zeroing and win/draw/loss tables,
// the repetition test it needs, and the in-search probe score. The root work runs on the main
// thread before the workers start; tb_search_score runs on every search thread and touches
// only its own stack positions and the thread-safe probes.
#include "search/tb_search.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "tablebase/tb_probe.h"

namespace {

// A table win at ply p scores TbWinBase - p: just below every mate score, so that a mate the
// search finds reads better, and sooner wins better than later ones.
constexpr int TbWinBase = 31800;

struct Candidate {
    Move move;
    int value;  // plies to the next zeroing move, signed from the mover's view; 0 a draw
    int rank;   // higher is better
};

// How good a move of value v is with c plies already on the fifty-move count: wins that zero in
// time are all equally good unless the game has repeated, when the quickest is wanted; losses
// that the rule saves rank with the draws' neighbours, resisting longest first.
int candidate_rank(int v, int c, bool repeated) {
    if (v > 0) return repeated || v + c > 99 ? 1000 - (v + c) : 1000;
    if (v == 0) return 0;
    return c - 2 * v < 100 ? -1000 : c - 1000 - v;
}

// The root's own score from its distance-to-zeroing value d.
int root_score_of_dtz(int d, int c) {
    if (d > 0) {
        if (d + c <= 100) return TablebaseWin;
        // A cursed win: the rule draws it, but a little better than a plain draw, the more so
        // the less it misses by.
        return d <= 100 ? (200 - c - d) / 2 : 2;
    }
    if (d < 0) {
        if (c - d <= 100) return -TablebaseWin;
        return d >= -100 ? (d - c + 200) / -2 : -2;
    }
    return 0;
}

// Best first: by rank, then by value (the quicker win, the longer resistance). Insertion sort,
// stable, for at most a couple of hundred moves.
void order_candidates(Candidate* c, int n) {
    for (int i = 1; i < n; ++i) {
        const Candidate x = c[i];
        int j = i;
        for (; j > 0 && (c[j - 1].rank < x.rank || (c[j - 1].rank == x.rank && c[j - 1].value > x.value)); --j)
            c[j] = c[j - 1];
        c[j] = x;
    }
}

int write_root_moves(const Candidate* c, int n, RootMove* out) {
    for (int i = 0; i < n; ++i) out[i] = RootMove{c[i].move, c[i].value, 0};
    out[n] = RootMove{0, 0, 0};
    return n;
}

}  // namespace

bool has_repeated(const Position& pos) {
    // Each position x since the last zeroing move is compared with the positions an even number
    // of plies before it, back to that zeroing move.
    for (const Position* x = &pos; x->previous && x->rule50 > 0; x = x->previous) {
        const Position* y = x;
        for (int distance = 2; distance <= x->rule50; distance += 2) {
            if (!y->previous || !y->previous->previous) break;
            y = y->previous->previous;
            if (y->key == x->key) return true;
        }
    }
    return false;
}

int legal_root_candidates(const Position& pos, Move* list) {
    Move all[MaxMoves];
    const int n = generate_all(pos, all);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const Move m = all[i] & 0xffff;
        Position child;
        if (make_move(pos, child, m)) list[count++] = m;
    }
    return count;
}

int tb_root_dtz(const Position& root, RootMove* out, int& score) {
    const int c = root.rule50;
    const bool repeated = has_repeated(root);
    int success;
    const int d = tb_dtz(root, success);
    if (success == 0) return 0;

    Move moves[MaxMoves];
    const int n = legal_root_candidates(root, moves);
    Candidate cand[MaxMoves];
    for (int i = 0; i < n; ++i) {
        Position q;
        make_move(root, q, moves[i]);
        int v;
        if (q.rule50 != 0) {
            const int e = tb_dtz(q, success);
            v = e < 0 ? 1 - e : e == 0 ? 0 : -e - 1;
        } else {
            // A capture or pawn move zeroes: the child's win/draw/loss value says it all.
            v = DtzOfWdl[2 - tb_wdl(q, success)];
        }
        if (success == 0) return 0;
        if (v == 2 && is_mated(q)) v = 1;  // mate now rather than zero next move
        cand[i] = Candidate{moves[i], v, candidate_rank(v, c, repeated)};
    }

    int kept = 0;
    if (d > 0) {
        // Keep the wins that zero before the fifty-move rule strikes; after a repetition, or
        // when even the quickest is late, only the quickest, so that the game moves on.
        int b = 0;
        for (int i = 0; i < n; ++i)
            if (cand[i].value > 0 && (b == 0 || cand[i].value < b)) b = cand[i].value;
        const int limit = repeated || c + b >= 100 ? b : 99 - c;
        for (int i = 0; i < n; ++i)
            if (cand[i].value > 0 && cand[i].value <= limit) cand[kept++] = cand[i];
    } else if (d < 0) {
        // Lost: when the rule cannot save the game any move will do, the search picks the most
        // stubborn; when it might, resist longest.
        int b = 0;
        for (int i = 0; i < n; ++i) b = cand[i].value < b ? cand[i].value : b;
        const bool longest_only = c - 2 * b >= 100;
        for (int i = 0; i < n; ++i)
            if (!longest_only || cand[i].value == b) cand[kept++] = cand[i];
    } else {
        for (int i = 0; i < n; ++i)
            if (cand[i].value == 0) cand[kept++] = cand[i];
    }
    order_candidates(cand, kept);
    score = root_score_of_dtz(d, c);
    return write_root_moves(cand, kept, out);
}

int tb_root_wdl(const Position& root, RootMove* out, int& score, bool fifty_move_rule) {
    static constexpr int ScoreOfWdl[5] = {-TablebaseWin, -2, 0, 2, TablebaseWin};
    int success;
    const int w = tb_wdl(root, success);
    if (success == 0) return 0;

    Move moves[MaxMoves];
    const int n = legal_root_candidates(root, moves);
    Candidate cand[MaxMoves];
    int best = -3;
    for (int i = 0; i < n; ++i) {
        Position q;
        make_move(root, q, moves[i]);
        const int child = tb_wdl(q, success);
        if (success == 0) return 0;
        // With the rule off a cursed win is a win and a blessed loss a loss. The rank follows
        // the value one to one, so keeping the best value keeps the best rank.
        const int v = fifty_move_rule ? -child : child < 0 ? 2 : child > 0 ? -2 : 0;
        cand[i] = Candidate{moves[i], v, 0};
        best = v > best ? v : best;
    }
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (cand[i].value == best) cand[kept++] = cand[i];
    score = ScoreOfWdl[w + 2];
    return write_root_moves(cand, kept, out);
}

int tb_root_filter(const Position& root, RootMove* out, int& score, bool fifty_move_rule) {
    const int n = tb_root_dtz(root, out, score);
    return n > 0 ? n : tb_root_wdl(root, out, score, fifty_move_rule);
}

bool tb_search_score(const Position& pos, int ply, bool fifty_move_rule, int& score) {
    int success;
    const int w = tb_wdl(pos, success);
    if (success == 0) return false;
    if (fifty_move_rule)
        score = w == -2 ? ply - TbWinBase : w == 2 ? TbWinBase - ply : 2 * w;
    else
        score = w < 0 ? ply - TbWinBase : w > 0 ? TbWinBase - ply : 0;
    return true;
}
