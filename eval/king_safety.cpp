// eval/king_safety.cpp: the king-safety table and the king-safety and threat terms.
//
// The table builder is complete. king_safety_eval and threat_eval (king attack counts, checks,
// centre control, hanging pieces, threat tables) are still to be written and add nothing yet.
#include "eval/king_safety.h"

#include <cstdlib>

#include "eval/eval_state.h"

PackedScore KingSafety[256];
int variety_level = 0;

namespace {

// [count 0..128]: the attack bonus rises slowly for a lone attacker, steeply through the middle
// and flattens once the king is lost anyway; counts above 128 read the last entry.
constexpr int KingCurve[129] = {
    0, 1, 3, 6, 11, 17, 25, 34, 44, 55, 68, 81, 96, 112, 129, 147,
    166, 185, 205, 227, 248, 270, 293, 317, 340, 364, 388, 413, 438, 463, 487, 512,
    537, 562, 587, 611, 636, 660, 684, 708, 731, 754, 777, 799, 821, 842, 863, 884,
    904, 924, 943, 962, 980, 998, 1016, 1033, 1049, 1065, 1081, 1096, 1111, 1125, 1139, 1152,
    1165, 1178, 1190, 1201, 1213, 1224, 1234, 1245, 1254, 1264, 1273, 1282, 1291, 1299, 1307, 1314,
    1322, 1329, 1336, 1342, 1349, 1355, 1360, 1366, 1371, 1377, 1382, 1387, 1391, 1396, 1400, 1404,
    1408, 1412, 1415, 1419, 1422, 1425, 1428, 1431, 1434, 1437, 1439, 1442, 1444, 1447, 1449, 1451,
    1453, 1455, 1457, 1459, 1460, 1462, 1464, 1465, 1467, 1468, 1469, 1471, 1472, 1473, 1474, 1475,
    1476,};

}  // namespace

void rebuild_king_safety(int king_safety) {
    int weight = king_safety;
    if (variety_level != 0) {
        // Variety: a different attacking appetite each time, so games do not repeat.
        const int r1 = std::rand(), r2 = std::rand();
        weight += (r2 & 1) ? -(r1 % variety_level) : r1 % variety_level;
    }
    for (int i = 0; i < 256; ++i) KingSafety[i] = make_packed(weight * KingCurve[i < 128 ? i : 128] / 10, 0);
}

void king_safety_eval(const Position&, EvalState&) {}

void threat_eval(const Position&, EvalState&) {}
