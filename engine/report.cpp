// engine/report.cpp: the search's protocol lines. Each line is assembled whole and written
// with one call, then flushed, so a GUI never sees half a line.
#include "engine/report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/fen.h"
#include "engine/log.h"
#include "engine/opening_book.h"
#include "eval/wdl.h"
#include "search/search_settings.h"
#include "search/search_thread.h"
#include "search/thread_pool.h"
#include "tablebase/tb_decode.h"
#include "tt/tt.h"

namespace {

// The chances a shown score stands for. A root the tables resolved shows their verdict: a win
// (scores from 31700 up), a loss, or a draw, which includes the wins and losses the fifty-move
// rule spoils (shown as small scores). Otherwise mates are certain and the rest is the model's,
// for the material of the searched root.
Wdl shown_wdl(int a, bool tb_root) {
    if (tb_root && std::abs(a) < MateBound)
        return a >= 31700 ? Wdl{1000, 0, 0} : a <= -31700 ? Wdl{0, 0, 1000} : Wdl{0, 1000, 0};
    return wdl_of_score(a, wdl_material(thread_pool.published_root));
}

}  // namespace

int score_text(int a, Bound bound, char out[ScoreTextBytes]) {
    const bool tb_root = search_state.root_tb_score != RootTbNone;
    if (tb_root) {
        // A resolved root reports the table's verdict for every ordinary score.
        if (std::abs(a) <= TablebaseWin) a = search_state.root_tb_score;
        bound = BoundExact;
    }
    int n;
    if (std::abs(a) >= MateBound) {
        // Mate in p plies reads as mate in (p + 1) / 2 moves.
        n = std::snprintf(out, ScoreTextBytes, "mate %d", a > 0 ? (MateScore - a) / 2 + 1 : -((31999 + a) / 2) - 1);
    } else if (tb_root && std::abs(a) >= 31700) {
        n = std::snprintf(out, ScoreTextBytes, "mate %d", a > 0 ? 1000 : -1000);
    } else {
        n = std::snprintf(out, ScoreTextBytes, "cp %d", std::clamp(a, -25000, 25000));
    }
    if (bound == BoundLower) n += std::snprintf(out + n, ScoreTextBytes - n, " lowerbound");
    if (bound == BoundUpper) n += std::snprintf(out + n, ScoreTextBytes - n, " upperbound");
    if (search_settings.show_wdl) {
        const Wdl w = shown_wdl(a, tb_root);
        std::snprintf(out + n, ScoreTextBytes - n, " wdl %d %d %d", w.win, w.draw, w.loss);
    }
    return a;
}

namespace {

// Seconds since the search started, never below a millisecond so rates stay finite.
double elapsed() { return std::max(now_seconds() - search_state.timing.clock.start, 0.001); }

struct Rates {
    long long time_ms;
    unsigned long long nodes;
    unsigned long long nps;
};
Rates rates() {
    const double s = elapsed();
    const uint64_t n = total_nodes();
    return {static_cast<long long>(s * 1000.0), static_cast<unsigned long long>(n),
            static_cast<unsigned long long>(double(n) / s)};
}

void write_line(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// The log's short form of a PV: at most 31 characters, ending before the last blank so that
// no move is left cut in half.
std::string pv_start(const std::string& pv) {
    std::string s = pv.substr(0, 31);
    const size_t blank = s.rfind(' ');
    if (blank != std::string::npos) s.resize(blank);
    return s;
}

}  // namespace

void report_iteration(int depth, int score, const Move* pv, Bound bound) {
    char st[ScoreTextBytes];
    const int shown = score_text(score, bound, st);
    const Rates r = rates();
    const std::string pv_text = moves_to_text(pv);
    char head[256];
    std::snprintf(head, sizeof head, "info depth %d time %lld nodes %llu score %s nps %llu", depth, r.time_ms,
                  r.nodes, st, r.nps);
    std::string line = head;
    // The hash-full scan reads a thousand clusters; shallow iterations come too fast for it.
    if (depth >= 18) line += " hashfull " + std::to_string(tt_hashfull());
    line += " tbhits " + std::to_string(tablebase_hits()) + " pv " + pv_text + "\n";
    write_line(line);
    const char* tag = bound == BoundLower ? "FH" : bound == BoundUpper ? "FL" : "--";
    log_message("info: %3d %8.2f %8d %s  %s\n", depth, elapsed(), shown, tag, pv_start(pv_text).c_str());
}

void report_multipv_line(int number, int depth, int score, const Move* pv) {
    char st[ScoreTextBytes];
    score_text(score, BoundExact, st);
    const Rates r = rates();
    char head[256];
    std::snprintf(head, sizeof head, "info multipv %d depth %d time %lld nodes %llu score %s nps %llu tbhits %llu pv ",
                  number, depth, r.time_ms, r.nodes, st, r.nps,
                  static_cast<unsigned long long>(tablebase_hits()));
    write_line(head + moves_to_text(pv) + "\n");
}

void report_depth_summary(int depth) {
    if (depth < 1) return;
    const Rates r = rates();
    std::printf("info depth %d time %lld nodes %llu nps %llu\n", depth, r.time_ms, r.nodes, r.nps);
    std::fflush(stdout);
}

void report_time_summary(int depth) {
    if (depth < 1) return;
    const Rates r = rates();
    std::printf("info time %lld nodes %llu nps %llu\n", r.time_ms, r.nodes, r.nps);
    std::fflush(stdout);
}

void report_node_count() {
    std::printf("info nodes %llu\n", static_cast<unsigned long long>(total_nodes()));
    std::fflush(stdout);
}

void report_currmove(Move move, int number) {
    std::printf("info currmove %s currmovenumber %d\n", move_to_text(move).c_str(), number);
}

void report_book_move(Move move) { std::printf("info book move is %s\n", move_to_text(move).c_str()); }

void report_bestmove(Move best, Move ponder, bool always_ponder) {
    const std::string best_text = move_to_text(best);
    if (ponder || always_ponder) {
        const std::string ponder_text = move_to_text(ponder);
        std::printf("bestmove %s ponder %s\n", best_text.c_str(), ponder_text.c_str());
        log_message("bestmove: %s\n", best_text.c_str());
        log_message("ponder: %s\n", ponder_text.c_str());
    } else {
        std::printf("bestmove %s\n", best_text.c_str());
        log_message("bestmove: %s\n", best_text.c_str());
    }
    std::fflush(stdout);
}

void report_thread_count(int threads) {
    std::printf("info string Threads now set to %d\n", threads);
    std::fflush(stdout);
}

void install_search_hooks() {
    search_hooks = SearchHooks{book_probe_root,      report_iteration,    report_multipv_line,
                               report_depth_summary, report_time_summary, report_node_count,
                               report_currmove,      report_book_move,    report_thread_count,
                               log_file_open,        log_file_write};
}
