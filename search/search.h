#pragma once
// search/search.h: the recursive alpha-beta search below the root: search_pv for open-window
// nodes, search_nonpv for null-window nodes, search_mcts for the Monte-Carlo search's
// valuations, and the move classification helpers they share with the quiescence search.
#include <cstdint>

#include "board/bitboard.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/search_thread.h"
#include "tt/tt.h"

// A line of PvLength entries: first, then rest up to its first zero (null rest: no more),
// cut to leave room for the terminating zero; the last entry is always zero.
inline void copy_pv(Move* to, Move first, const Move* rest) {
    to[0] = first;
    int i = 0;
    if (rest)
        for (; i < PvLength - 2 && rest[i]; ++i) to[i + 1] = rest[i];
    to[i + 1] = 0;
    to[PvLength - 1] = 0;
}

// make_move for a child the search goes on to search: a legal child's table cluster and
// evaluation-cache slot, and after a real move its pawn-hash slot, are fetched while the
// caller gets ready, since the child's search reads them first. (A null move keeps the pawns.)
inline bool make_search_move(const Position& parent, Position& child, Move m) {
    if (!make_move(parent, child, m)) return false;
    tt_prefetch(child.key);
    if (child.eval_cache) __builtin_prefetch(&child.eval_cache[child.key & eval_context.eval_cache_mask], 0, 0);
    if (m && child.pawn_hash) __builtin_prefetch(&child.pawn_hash[child.pawn_key & eval_context.pawn_hash_mask], 0, 0);
    return true;
}

// Names for the searches' flag arguments, so that a call says what it asks for.
constexpr Move NoExcludedMove = 0;                             // search_nonpv's excluded
constexpr bool SkipEarlyPruning = true, EarlyPruning = false;  // search_nonpv's skip_early_pruning
constexpr bool ExpectCut = true, ExpectAll = false;            // search_nonpv's cut_node
constexpr bool NoIid = true, WithIid = false;                  // search_pv's no_iid

// Null-window search of (beta - 1, beta) at depth half-plies. pv gets the cut-off move, if any.
// excluded: a move left out (the singular test), with its own table entries. cut_node: the
// node is expected to fail high.
int search_nonpv(Position& pos, int beta, int depth, int ply, Move* pv, Move excluded, bool skip_early_pruning,
                 bool cut_node);
// Open-window search; pv gets the principal variation (zero-terminated, PvLength entries).
// no_iid suppresses the internal iterative deepening of this node.
int search_pv(Position& pos, int alpha, int beta, int depth, int ply, Move* pv, bool no_iid);
// A late move searched with a reduction (depth already reduced), null window at alpha, as the
// root and both interior searches do it. The parent carries the reduction in lmr_marker while
// the child runs: the child's null move reads it, as a move that was reduced to reach the child
// and then loses much by passing deserves a re-search, not a cut-off.
inline int reduced_search(Position& parent, Position& child, int alpha, int depth, int reduction, int ply, Move* pv) {
    parent.lmr_marker = uint8_t(reduction);
    const int value = -search_nonpv(child, -alpha, depth, ply, pv, NoExcludedMove, EarlyPruning, ExpectCut);
    parent.lmr_marker = 0;
    return value;
}
// The Monte-Carlo search's valuation of a tree position: search_pv without internal iterative
// deepening and singular extensions; its children are searched by the ordinary searches.
int search_mcts(Position& pos, int alpha, int beta, int depth, int ply, Move* pv);

// Null moves tried by the threads of the pool since it was built, summed over the threads; each
// counts its own, so the search shares no counter. Read it between searches (tests do).
uint64_t null_moves_made();

// ---- Move classification shared by the searches ----

// The rank of s as seen by colour c: 0 is c's first rank.
constexpr int relative_rank(int c, Square s) { return c == White ? rank_of(s) : 7 - rank_of(s); }
constexpr bool is_promotion(Move m) { return move_kind(m) >= KindPromoQueen; }
constexpr bool is_under_promotion(Move m) { return move_kind(m) >= KindPromoKnight; }
// Captured piece type of m in pos; an en-passant capture takes a pawn.
inline int captured_type_of(const Position& pos, Move m) {
    return move_kind(m) == KindEnPassant ? Pawn : piece_type(pos.board[move_to(m)]);
}
// Promotions, en-passant captures and captures change material; everything else is quiet.
inline bool is_tactical(const Position& pos, Move m) {
    return is_promotion(m) || move_kind(m) == KindEnPassant ||
           (move_kind(m) != KindCastle && pos.board[move_to(m)] != 0);
}
inline bool is_pawn_move(const Position& pos, Move m) { return piece_type(pos.board[move_from(m)]) == Pawn; }
// A pawn move reaching the mover's rank min_rank (0-based, own side's view) or beyond.
inline bool pawn_reaches(const Position& pos, Move m, int min_rank) {
    return is_pawn_move(pos, m) && relative_rank(side_to_move(pos), move_to(m)) >= min_rank;
}
// Under-promotions are rarely best: they are searched at half the depth, kept even.
constexpr int under_promotion_depth(int d) {
    const int h = d / 2;
    return h - h % 2;
}
// The depth a child reached by m is searched with, when d is the depth of the other moves.
constexpr int move_depth(Move m, int d) { return is_under_promotion(m) ? under_promotion_depth(d) : d; }

// A knight, bishop, rook or queen moving in the middle game (phase above 48) onto a square
// where the exchange loses it: such a move is reduced two half-plies less than its neighbours,
// since a sacrifice that works looks just like one that does not until it is searched.
inline bool piece_offered_in_middle_game(const Position& pos, Move m, int phase) {
    const int t = piece_type(pos.board[move_from(m)]);
    return phase > 48 && t != Pawn && t != King && !is_square_safe(pos, m);
}

// Draw rules for a child reached by a quiet move (captures and pawn moves reset the count): the
// fifty-move rule (unless the move mated on the hundredth ply) or occurrences earlier
// repetitions of its key. child.in_check must be set.
inline bool child_is_draw(const Position& child, int occurrences) {
    if (child.rule50 >= 100) return fifty_move_draw(child);
    return is_repetition(child, occurrences);
}
