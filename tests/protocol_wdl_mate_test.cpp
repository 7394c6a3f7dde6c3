// tests/protocol_wdl_mate_test.cpp: two analysis features seen through the protocol, each row a
// fresh engine process. "UCI_ShowWDL": every line with a score carries " wdl W D L" right after
// the score and its bound word, read here the way a GUI reads it; off, no line does. "go mate N":
// the search ends by itself once it has proven a mate in N moves or fewer and shows it, keeps the
// other limits of the line, searches on until "stop" when there is no such mate, and runs
// alpha-beta in the Monte-Carlo mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/move_checks.h"
#include "support/protocol_session.h"

namespace {

using std::chrono::milliseconds;

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    return w;
}

bool is_integer(const std::string& t) {
    if (t.empty()) return false;
    size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// One scored "info" line as a client reads it.
struct ScoreField {
    std::string kind;  // "cp" or "mate"
    int value = 0;
    bool bound = false;  // "lowerbound" or "upperbound" followed the value
    bool has_wdl = false;
    int win = 0, draw = 0, loss = 0;
};

// Reads "score <kind> <value> [lowerbound|upperbound] [wdl W D L]"; false when the words after
// "score" do not have that form. A "wdl" must be followed by three integers.
bool read_score(const std::string& line, ScoreField& f) {
    const std::vector<std::string> w = words(line);
    const auto at = std::find(w.begin(), w.end(), "score");
    if (at == w.end()) return false;
    size_t i = size_t(at - w.begin()) + 1;
    if (i + 1 >= w.size() || (w[i] != "cp" && w[i] != "mate") || !is_integer(w[i + 1])) return false;
    f.kind = w[i];
    f.value = std::atoi(w[i + 1].c_str());
    i += 2;
    if (i < w.size() && (w[i] == "lowerbound" || w[i] == "upperbound")) {
        f.bound = true;
        ++i;
    }
    if (i < w.size() && w[i] == "wdl") {
        if (i + 3 >= w.size() || !is_integer(w[i + 1]) || !is_integer(w[i + 2]) || !is_integer(w[i + 3])) return false;
        f.has_wdl = true;
        f.win = std::atoi(w[i + 1].c_str());
        f.draw = std::atoi(w[i + 2].c_str());
        f.loss = std::atoi(w[i + 3].c_str());
    }
    return true;
}

// Every scored "info" line of the session, read; fails the test on a line that does not read.
std::vector<ScoreField> scores_of(const Session& s) {
    std::vector<ScoreField> out;
    for (const std::string& l : s.lines) {
        if (l.rfind("info ", 0) != 0 || l.find(" score ") == std::string::npos) continue;
        ScoreField f;
        EXPECT_TRUE(read_score(l, f)) << l;
        out.push_back(f);
    }
    return out;
}

// --- UCI_ShowWDL -------------------------------------------------------------------------------

// A middle game with chances for both sides, so the iterations' scores spread.
const std::string MiddleGame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9";

struct WdlRow {
    std::vector<std::string> setup;
    std::string go;
    const char* what;
};

// Each search: every scored line carries the field right after the score (and its bound word),
// three per-mille integers adding up to 1000; mates are certain; over the ordinary scores of one
// search (one root, one material count) the win chance rises and the loss chance falls with
// the score.
TEST(ThreadsProtocolWdl, EveryScoredLineCarriesWinDrawLossAsAClientReadsIt) {
    const WdlRow rows[] = {
        {{"position fen " + MiddleGame}, "go depth 9", "iterations"},
        {{"setoption name MultiPV value 3", "position fen " + MiddleGame}, "go depth 8", "multi-PV lines"},
        {{"position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -"}, "go depth 4", "a mate"},
        {{"position fen 6k1/5ppp/8/8/8/8/r4PPP/6K1 w - -"}, "go depth 6", "being mated"},
        {{"setoption name Use MCTS value true", "position fen " + MiddleGame}, "go depth 6", "Monte-Carlo lines"},
    };
    for (const WdlRow& r : rows) {
        Session s = start_session();
        send(s, "setoption name UCI_ShowWDL value true");
        for (const std::string& line : r.setup) send(s, line);
        send(s, r.go);
        ASSERT_NE(read_until(s, "bestmove "), "") << r.what;
        const std::vector<ScoreField> scores = scores_of(s);
        ASSERT_FALSE(scores.empty()) << r.what;
        std::vector<ScoreField> ordinary;
        for (const ScoreField& f : scores) {
            ASSERT_TRUE(f.has_wdl) << r.what;
            EXPECT_EQ(f.win + f.draw + f.loss, 1000) << r.what;
            EXPECT_TRUE(f.win >= 0 && f.draw >= 0 && f.loss >= 0) << r.what;
            if (f.kind == "mate") {
                EXPECT_EQ(f.value > 0 ? f.win : f.loss, 1000) << r.what << " mate " << f.value;
            } else {
                ordinary.push_back(f);
            }
        }
        std::sort(ordinary.begin(), ordinary.end(),
                  [](const ScoreField& a, const ScoreField& b) { return a.value < b.value; });
        for (size_t i = 1; i < ordinary.size(); ++i) {
            EXPECT_GE(ordinary[i].win, ordinary[i - 1].win) << r.what << " cp " << ordinary[i].value;
            EXPECT_LE(ordinary[i].loss, ordinary[i - 1].loss) << r.what << " cp " << ordinary[i].value;
        }
        if (std::string(r.what) == "iterations") {
            ASSERT_GE(ordinary.size(), 5u);  // enough different scores for the order to mean something
            EXPECT_LT(ordinary.front().value, ordinary.back().value);
        }
        if (std::string(r.what) == "a mate") { EXPECT_EQ(scores.back().kind, "mate"); }
        EXPECT_EQ(finish(s), 0) << r.what;
    }
}

TEST(ThreadsProtocolWdl, OffByDefaultAndWhenTurnedOffAgain) {
    const std::vector<std::string> setups[] = {
        {}, {"setoption name UCI_ShowWDL value true", "setoption name UCI_ShowWDL value false"},
        {"setoption name MultiPV value 2"}};
    for (const std::vector<std::string>& setup : setups) {
        Session s = start_session();
        for (const std::string& line : setup) send(s, line);
        send(s, "position fen " + MiddleGame);
        send(s, "go depth 7");
        ASSERT_NE(read_until(s, "bestmove "), "");
        EXPECT_FALSE(scores_of(s).empty());
        for (const std::string& l : s.lines) EXPECT_EQ(l.find(" wdl "), std::string::npos) << l;
        EXPECT_EQ(finish(s), 0);
    }
}

// --- go mate -------------------------------------------------------------------------------------

struct MateRow {
    const char* fen;
    int moves;  // the shortest mate, in moves
    const char* what;
};
// Shortest mates confirmed by searching each position to the last iteration.
const MateRow MateRows[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", 1, "back-rank mate in 1"},
    {"7k/8/8/8/8/8/R7/1R4K1 w - -", 2, "two rooks, mate in 2"},
    {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - -", 2, "Black mates in 2"},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -", 3, "mate in 3"},
    {"2k5/8/8/2K5/8/8/8/7R w - -", 3, "king and rook, mate in 3"},
    {"8/4k3/8/8/8/8/8/RR4K1 w - -", 4, "two rooks, mate in 4"},
    {"8/8/8/8/8/k7/8/K6Q w - -", 4, "king and queen, mate in 4"},
    {"8/8/8/8/8/1k6/8/K6Q w - -", 5, "king and queen, mate in 5"},
};

// The last scored line before "bestmove".
ScoreField last_score(const Session& s, std::string* line = nullptr) {
    ScoreField f;
    for (const std::string& l : s.lines)
        if (l.rfind("info ", 0) == 0 && l.find(" score ") != std::string::npos) {
            read_score(l, f);
            if (line) *line = l;
        }
    return f;
}

std::string first_pv_move(const std::string& line) {
    const std::vector<std::string> w = words(line);
    const auto at = std::find(w.begin(), w.end(), "pv");
    return at != w.end() && at + 1 != w.end() ? *(at + 1) : "";
}

// Asked for the shortest mate, or for one a move longer, the search ends by itself with a mate
// no longer than asked, and plays the first move of the line it shows.
TEST(ThreadsProtocolGoMate, EndsByItselfWithTheMateItFound) {
    for (const MateRow& r : MateRows) {
        for (const int asked : {r.moves, r.moves + 1}) {
            Session s = start_session();
            send(s, std::string("position fen ") + r.fen);
            send(s, "go mate " + std::to_string(asked));
            const std::string best = read_until(s, "bestmove ");
            ASSERT_NE(best, "") << r.what << ": no bestmove without stop";
            expect_legal(best, r.fen, r.what);
            std::string line;
            const ScoreField f = last_score(s, &line);
            EXPECT_EQ(f.kind, "mate") << r.what << ": " << line;
            EXPECT_GE(f.value, 1) << r.what;
            EXPECT_LE(f.value, asked) << r.what;
            EXPECT_EQ(best_of(best), first_pv_move(line)) << r.what;
            send(s, "isready");
            EXPECT_EQ(read_until(s, "readyok"), "readyok");
            EXPECT_EQ(count_prefix(s, "bestmove"), 1) << r.what;
            EXPECT_EQ(finish(s), 0) << r.what;
        }
    }
}

// No mate as short as asked: the search goes on, answering "isready", until "stop". In the
// start position the search is still deepening; in the king-and-queen ending (mate in 4, asked
// for 3) it soon runs out of iterations and then waits, as "go infinite" does.
TEST(ThreadsProtocolGoMate, WithoutSuchAMateSearchesUntilStop) {
    const std::pair<const char*, const char*> rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "go mate 3"},
        {"8/8/8/8/8/k7/8/K6Q w - -", "go mate 3"},
        {"8/8/8/8/8/k7/8/K6Q w - -", "go mate 3 searchmoves a1b1 a1a2"},
    };
    for (const auto& [fen, go] : rows) {
        Session s = start_session();
        send(s, std::string("position fen ") + fen);
        send(s, go);
        drain(s, milliseconds(700));
        send(s, "isready");
        EXPECT_EQ(read_until(s, "readyok"), "readyok") << fen;
        EXPECT_EQ(count_prefix(s, "bestmove"), 0) << fen << " " << go;
        send(s, "stop");
        expect_legal(read_until(s, "bestmove "), fen, go);
        EXPECT_EQ(finish(s), 0) << fen;
    }
}

// The line's other limits still end the search: a depth too shallow for the mate, a node count,
// a move time, a clock. Each ends by itself in one legal move.
TEST(ThreadsProtocolGoMate, OtherLimitsOnTheLineStillApply) {
    const char* const mate_in_5 = "8/8/8/8/8/1k6/8/K6Q w - -";
    const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    const std::pair<const char*, const char*> rows[] = {
        {mate_in_5, "go mate 5 depth 2"},
        {start, "go mate 3 nodes 20000"},
        {start, "go mate 2 movetime 200"},
        {start, "go mate 4 wtime 2000 btime 2000"},
    };
    for (const auto& [fen, go] : rows) {
        Session s = start_session();
        send(s, std::string("position fen ") + fen);
        send(s, go);
        expect_legal(read_until(s, "bestmove "), fen, go);
        if (std::string(go).find("depth 2") != std::string::npos) {
            for (const std::string& l : s.lines) EXPECT_EQ(l.find("info depth 3 "), std::string::npos) << l;
            EXPECT_NE(last_score(s).kind, "mate");  // two plies cannot see a mate in five
        }
        EXPECT_EQ(finish(s), 0) << go;
    }
}

// In the Monte-Carlo mode a mate search is an alpha-beta search: it shows the mate and ends
// by itself, without the tree's reports (which carry "seldepth").
TEST(ThreadsProtocolGoMate, MonteCarloModeSearchesMatesWithAlphaBeta) {
    const MateRow& r = MateRows[3];
    Session s = start_session();
    send(s, "setoption name Use MCTS value true");
    send(s, std::string("position fen ") + r.fen);
    send(s, "go mate 3");
    const std::string best = read_until(s, "bestmove ");
    expect_legal(best, r.fen, "Monte-Carlo mode");
    const ScoreField f = last_score(s);
    EXPECT_EQ(f.kind, "mate");
    EXPECT_LE(f.value, 3);
    for (const std::string& l : s.lines) EXPECT_EQ(l.find(" seldepth "), std::string::npos) << l;
    EXPECT_EQ(finish(s), 0);
}

}  // namespace
