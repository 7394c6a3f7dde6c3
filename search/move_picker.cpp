// search/move_picker.cpp: the staged move picker. Each mode runs a fixed row of stages; a
// stage generates one class of moves only when the previous class is exhausted, sorts it by
// the score in bits 16-31, and moves that lose material may be put back to the end.
#include "search/move_picker.h"

#include "board/attacks.h"
#include "board/movegen.h"
#include "board/ordering.h"
#include "board/see.h"

namespace {

// [mode] -> stages (PickerStage numbers) in the order they run; every row ends at
// PickerStage::End. Modes without a row hand out nothing.
// clang-format off
constexpr int8_t StageRows[14][10] = {
    /*  0 */ {1, 2, 3, 4, 5, 6, 10, 11},
    /*  1 */ {11}, /* 2 */ {11}, /* 3 */ {11},
    /*  4 */ {1, 7, 10, 11},
    /*  5 */ {1, 2, 8, 9, 11},
    /*  6 */ {1, 2, 8, 9, 10, 11},
    /*  7 */ {1, 13, 11},
    /*  8 */ {11}, /* 9 */ {11},
    /* 10 */ {1, 13, 12, 14, 11},
    /* 11 */ {1, 13, 15, 11},
    /* 12 */ {1, 2, 3, 5, 8, 9, 11},
    /* 13 */ {1, 2, 3, 5, 8, 9, 10, 11},
};
// clang-format on

int score_of(Move m) { return int16_t(m >> 16); }

// Stable insertion sort, highest score first; equal scores keep their generation order.
// The previous entry's score is carried in a register: reading it back as the upper half of a
// word the generator stored a moment ago would wait on that store.
void sort_moves(Move* list, int n) {
    int previous = score_of(list[0]);
    for (int i = 1; i < n; ++i) {
        const Move m = list[i];
        const int s = score_of(m);
        if (previous >= s) {  // already in place: no write
            previous = s;
            continue;
        }
        // The entry before i moves up to i, so the score before the next entry is unchanged.
        int j = i;
        for (; j > 0 && score_of(list[j - 1]) < s; --j) list[j] = list[j - 1];
        list[j] = m;
    }
}

bool was_returned(const MovePicker& mp, Move m) {
    for (int i = 0; i < mp.returned_count; ++i)
        if (mp.returned[i] == m) return true;
    return false;
}

void add_quiet_scores(const Position& pos, Move* list, int n) {
    for (int i = 0; i < n; ++i) {
        const Square from = move_from(list[i]), to = move_to(list[i]);
        list[i] = (list[i] & MoveWordMask) + quiet_score(pos, pos.board[from], from, to);
    }
}

// Captures first by victim, then by the cheaper attacker; promotions above all; the quiet
// answers to a check by killer and history, always below the captures.
void add_evasion_scores(const MovePicker& mp, const Position& pos, Move* list, int n) {
    for (int i = 0; i < n; ++i) {
        const Move m = list[i] & MoveWordMask;
        const Square from = move_from(m), to = move_to(m);
        const int kind = move_kind(m);
        Move score;
        if (kind == KindEnPassant) score = Move(30000) << 16;
        else if (kind >= KindPromoQueen) score = Move(31000) << 16;
        else if (pos.board[to]) score = Move(30000 + 16 * piece_type(pos.board[to]) - 2 * piece_type(pos.board[from])) << 16;
        else if (m == Move(mp.killer1)) score = Move(29000) << 16;
        else if (m == Move(mp.killer2)) score = Move(28000) << 16;
        else score = Move(history_sum_of(pos, pos.board[from], from, to) & ~7) << 13;
        list[i] = m + score;
    }
}

// Single pushes onto the sixth or seventh rank with the square beyond still empty.
int generate_pawn_pushes(const Position& pos, Move* list) {
    const int c = side_to_move(pos);
    const Bitboard empty = ~pos.occupied, pawns = pos.pieces[c][Pawn];
    Bitboard targets;
    int up;
    if (c == White) {
        targets = (pawns << 8) & empty & 0x00ffff0000000000ULL & (empty >> 8);
        up = 8;
    } else {
        targets = (pawns >> 8) & empty & 0x0000000000ffff00ULL & (empty << 8);
        up = -8;
    }
    int n = 0;
    for (Bitboard b = targets; b;) {
        const Square to = pop_lsb(b);
        list[n++] = make_move_word(to - up, to);
    }
    return n;
}

// Queen moves onto an empty square of the enemy king's lines from which the queen checks:
// first the rank and file, then the diagonals not covered by an enemy pawn; a square an enemy
// knight covers is never used.
int generate_queen_checks(const Position& pos, Move* list) {
    const int c = side_to_move(pos), o = c ^ 1;
    const Bitboard queens = pos.pieces[c][Queen];
    if (!queens) return 0;
    const Square k = lsb(pos.pieces[o][King]);
    const Bitboard empty = ~pos.occupied;
    Bitboard knight_cover = 0;
    for (Bitboard b = pos.pieces[o][Knight]; b;) knight_cover |= KnightAttacks[pop_lsb(b)];
    const Bitboard pawn_cover = pawn_set_attacks(o, pos.pieces[o][Pawn]);
    const Bitboard line_sets[2] = {StraightLines[k] & empty & ~knight_cover,
                                   DiagonalLines[k] & empty & ~knight_cover & ~pawn_cover};
    int n = 0;
    for (const Bitboard lines : line_sets)
        for (Bitboard b = queens; b;) {
            const Square from = pop_lsb(b);
            for (Bitboard t = QueenLines[from] & lines; t;) {
                const Square to = pop_lsb(t);
                if (!(Between[to][k] & pos.occupied) && !(Between[from][to] & pos.occupied))
                    list[n++] = make_move_word(from, to);
            }
        }
    return n;
}

// A killer or counter move is handed out early only while it is still a quiet move here.
Move try_special(MovePicker& mp, Move m) {
    const Position& pos = *mp.position;
    if (!m || was_returned(mp, m) || !is_pseudo_legal(pos, m)) return 0;
    if (pos.board[move_to(m)] && move_kind(m) != KindCastle) return 0;
    mp.returned[mp.returned_count++] = m;
    return m;
}

void set_list(MovePicker& mp, int n, bool sorted) {
    mp.list = mp.moves;
    mp.end = n;
    if (sorted && n > 1) sort_moves(mp.moves, n);
}

// Runs the next stage. Returns a move when the stage hands one out directly.
Move run_stage(MovePicker& mp, bool qs) {
    const Position& pos = *mp.position;
    mp.stage = PickerStage(StageRows[int(mp.mode)][mp.stage_index]);
    if (mp.stage != PickerStage::End) ++mp.stage_index;
    mp.end = mp.cursor = 0;
    mp.list = mp.moves;
    switch (mp.stage) {
        case PickerStage::TTMove:
            if (mp.tt_move && is_pseudo_legal(pos, Move(mp.tt_move))) {
                if (!qs) mp.returned[mp.returned_count++] = Move(mp.tt_move);
                return Move(mp.tt_move);
            }
            return 0;
        case PickerStage::Captures:
            set_list(mp, generate_tactical(pos, mp.moves), true);
            mp.defer_bad = 1;
            return 0;
        case PickerStage::Killer1: return try_special(mp, Move(mp.killer1));
        case PickerStage::Killer2: return try_special(mp, Move(mp.killer2));
        case PickerStage::Counter: return try_special(mp, Move(mp.counter_move));
        case PickerStage::Quiets:
            set_list(mp, generate_quiets(pos, mp.moves), true);
            mp.defer_bad = mp.depth > 11;
            return 0;
        case PickerStage::Evasions: {
            const int n = generate_evasions(pos, mp.moves);
            add_evasion_scores(mp, pos, mp.moves, n);
            set_list(mp, n, true);
            mp.defer_bad = 1;
            return 0;
        }
        case PickerStage::Checks:
        case PickerStage::ChecksKeep: {
            const bool plain = mp.depth > 6 && !qs;
            const int n = plain ? generate_checks(pos, mp.moves) : generate_checks_safe(pos, mp.moves);
            add_quiet_scores(pos, mp.moves, n);
            set_list(mp, n, true);
            if (mp.stage == PickerStage::Checks) mp.defer_bad = 1;
            return 0;
        }
        case PickerStage::Pushes:
        case PickerStage::PushesKeep:
            set_list(mp, generate_pawn_pushes(pos, mp.moves), false);
            if (mp.stage == PickerStage::Pushes) mp.defer_bad = 1;
            return 0;
        case PickerStage::PutBack:
            mp.list = mp.deferred;
            mp.end = mp.deferred_count;
            mp.defer_bad = 0;
            return 0;
        case PickerStage::CapturesKeep:
            set_list(mp, generate_tactical(pos, mp.moves), true);
            return 0;
        case PickerStage::QueenChecks: {
            const int n = generate_queen_checks(pos, mp.moves);
            add_quiet_scores(pos, mp.moves, n);
            set_list(mp, n, true);
            return 0;
        }
        default:
            return 0;
    }
}

// is_bad_capture says yes only when the opponent can capture on the target once the mover has
// left its square. Such an attacker either attacks the target already or looks at it through the
// from-square, and then it attacks the from-square and the two squares share a line. A move
// clear of both cases never starts the exchange and is never bad, so the full test is skipped;
// the opponent's attack map is computed once per picker, when the first move is tested.
void learn_attacks(MovePicker& mp) {
    const Position& pos = *mp.position;
    mp.enemy_attacks = attacks_by(pos, mp.side ^ 1);
    const Square king = lsb(pos.pieces[mp.side ^ 1][King]);
    const Bitboard* own = pos.pieces[mp.side];
    const Bitboard sliders = ((own[Bishop] | own[Queen]) & DiagonalLines[king]) |
                             ((own[Rook] | own[Queen]) & StraightLines[king]);
    mp.pin_lines = 0;
    for (Bitboard b = sliders; b;) mp.pin_lines |= Between[king][pop_lsb(b)];
    mp.attacks_known = 1;
}

bool may_be_bad(MovePicker& mp, Move m) {
    if (!mp.attacks_known) learn_attacks(mp);
    return !clear_of_attacks(mp, m);
}

// Deep nodes test every quiet move onto an attacked square, and most of those exchanges are
// settled by the pawns around the target. This gives is_bad_capture's answer for such
// moves (1 bad, 0 not) from a few masks, or -1 when the whole exchange has to be played out:
// - a pawn move onto a square an own pawn guards and no enemy pawn attacks is never bad: every
//   enemy capture takes a pawn with a piece that the guarding pawn then wins;
// - a piece move onto a square an enemy pawn attacks is bad: the pawn takes and nothing can
//   win back the difference. A pawn that may be pinned to its king does not count, and a move
//   off a pin line may uncover check, which stops every enemy capture;
// - a pawn move onto a square an enemy pawn attacks is bad when no own piece can take back
//   after that pawn has taken (unless a pin may stop the enemy pawn);
// - a move onto a square no enemy piece attacks is bad only if an enemy slider behind the
//   from-square reaches the target once the mover has left;
// - a pawn move onto an attacked square with no defender (no own pawn, knight or king guarding
//   it, no own slider on its lines to guard it or to appear behind an enemy capture) is bad
//   when no enemy piece can be pinned.
int quick_verdict(const MovePicker& mp, Move m) {
    const Position& pos = *mp.position;
    const Square from = move_from(m), to = move_to(m);
    const int us = mp.side, them = us ^ 1;
    if (!(mp.enemy_attacks & bit(to))) {
        // Only a slider behind the from-square can reach the target once the mover has left.
        const Bitboard* enemy = pos.pieces[them];
        const Bitboard occ = pos.occupied ^ bit(from);
        const bool xray = (bishop_lookup(to, occ) & (enemy[Bishop] | enemy[Queen])) ||
                          (rook_lookup(to, occ) & (enemy[Rook] | enemy[Queen]));
        return xray ? -1 : 0;
    }
    if (pos.board[to]) return -1;
    const Bitboard* own = pos.pieces[us];
    const Bitboard enemy_pawns = board_tables.pawn_attacks[us][to] & pos.pieces[them][Pawn];
    const int type = piece_type(pos.board[from]);
    if (type == Pawn) {
        const Bitboard pawn_guards = board_tables.pawn_attacks[them][to] & own[Pawn];
        if (!enemy_pawns && pawn_guards) return 0;
        const bool no_near_guard = !pawn_guards && !(KnightAttacks[to] & own[Knight]) && !(KingAttacks[to] & own[King]);
        if (enemy_pawns && no_near_guard && !((enemy_pawns | bit(from)) & mp.pin_lines)) {
            // An enemy pawn takes; only an own slider seeing the target once both pawns have
            // left can take back.
            const Bitboard occ = pos.occupied ^ bit(from) ^ bit(lsb(enemy_pawns));
            const bool guarded = (bishop_lookup(to, occ) & (own[Bishop] | own[Queen])) ||
                                 (rook_lookup(to, occ) & (own[Rook] | own[Queen]));
            return guarded ? -1 : 1;
        }
        if (mp.pin_lines || pawn_guards) return -1;
        const Bitboard guards = (KnightAttacks[to] & own[Knight]) | (KingAttacks[to] & own[King]) |
                                ((own[Bishop] | own[Queen]) & DiagonalLines[to]) |
                                ((own[Rook] | own[Queen]) & StraightLines[to]);
        return guards ? -1 : 1;
    }
    if (type == King || (mp.pin_lines & bit(from))) return -1;
    return (enemy_pawns & ~mp.pin_lines) ? 1 : -1;
}

bool defer_as_bad(MovePicker& mp, Move m) {
    if (move_kind(m) == KindEnPassant || !may_be_bad(mp, m)) return false;
    const int verdict = quick_verdict(mp, m);
    return verdict >= 0 ? verdict : is_bad_capture(*mp.position, m);
}

[[gnu::noinline]] Move pick(MovePicker& mp, bool qs) {
    for (;;) {
        while (mp.cursor < mp.end) {
            const Move m = mp.list[mp.cursor++] & MoveWordMask;
            if (qs ? m == Move(mp.tt_move) : was_returned(mp, m)) continue;
            if (mp.defer_bad && defer_as_bad(mp, m)) {
                if (mp.deferred_count < MaxMoves) mp.deferred[mp.deferred_count++] = m;
                continue;
            }
            return m;
        }
        if (mp.stage == PickerStage::End) return 0;
        if (const Move m = run_stage(mp, qs)) return m;
    }
}

}  // namespace

void picker_start(MovePicker& mp, const Position& pos, PickerMode mode, int depth, Move tt_move, Move killer1,
                  Move killer2, Move counter_move) {
    mp.position = &pos;
    // A number outside the table reads as mode 1, whose row hands out nothing.
    mp.mode = int(mode) >= 0 && int(mode) < 14 ? mode : PickerMode(1);
    mp.stage_index = 0;
    mp.stage = PickerStage::None;
    mp.end = 0;
    mp.cursor = 0;
    mp.tt_move = int32_t(tt_move & MoveWordMask);
    mp.killer1 = int32_t(killer1 & MoveWordMask);
    mp.killer2 = int32_t(killer2 & MoveWordMask);
    mp.counter_move = int32_t(counter_move & MoveWordMask);
    mp.list = mp.moves;
    mp.deferred_count = 0;
    mp.returned_count = 0;
    mp.side = side_to_move(pos);
    mp.depth = depth;
    mp.defer_bad = 0;
    mp.attacks_known = 0;
}

Move next_move_slow(MovePicker& mp) { return pick(mp, false); }
Move next_move_qs(MovePicker& mp) { return pick(mp, true); }

int history_sum(const Position& pos, Move m) {
    const Square from = move_from(m), to = move_to(m);
    return history_sum_of(pos, pos.board[from], from, to);
}
