#pragma once
// eval/endgames.h: evaluation functions for the recognised endgames whose result depends on
// where the pieces stand. Each returns a white-relative value in millipawns and sets the scale.
#include "board/position.h"

// King, bishop and knight against king: drive the king to a corner of the bishop's colour.
int endgame_kbnk(const Position& pos, float& scale);
// King, knight and pawn against king: a rook pawn one step from queening can be held.
int endgame_knpk(const Position& pos, float& scale);
// Rook and pawn against rook: the defending king in front of the pawn draws more often.
int endgame_krpkr(const Position& pos, float& scale);
// King and pawn against king: exact, from the table in kpk.h.
int endgame_kpk(const Position& pos, float& scale);
