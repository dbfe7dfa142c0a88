// grid.h — the board's grid: positions as whole board steps, and how a block writes them.
#pragma once
#include <string>

// One board step: the step command carries the planner's steps divided by 5, and the planner
// counts 400 steps a length unit, so the board moves in steps of 5 / 400 = 0.0125 units.
constexpr double kGridStep = 0.0125;
// The planner steps in one board step.
constexpr int kPlannerStepsPerGrid = 5;
// The axis rule sends Y or Z only when it changes by more than 0.1: 9 board steps (0.1125)
// is the shortest Y or Z move the board gets. X has no such bound.
constexpr long long kShortestYZ = 9;
// A coordinate's text is at most 9 characters: -999.9999 to 9999.9999 with its four decimals.
constexpr long long kGridMin = -79999;  // -999.9875
constexpr long long kGridMax = 799999;  // 9999.9875

// The nearest grid point to x, in board steps from the origin.
long long Grid_Of(double x);
// The value of grid point g, length units.
double Grid_Value(long long g);
// Whether g can be written as a coordinate of at most 9 characters.
bool Grid_Writable(long long g);

// The text of a coordinate that a move in direction dir (+1 or -1) takes to grid point g:
// the grid point and one ten-thousandth of a unit beyond it, towards the move. The planner
// truncates d × 400 of a double: the grid point itself could give a step less (1.275 × 400 is
// 509.99999999999994), the ten-thousandth (0.04 of a planner step) never a step more.
// Exact decimal arithmetic: no double is formatted.
std::string Coordinate_Text(long long g, int dir);

// A feed as the block writes it: fixed notation, at most three decimals, no trailing zeros;
// empty when it needs more than the 9 characters a number may have.
std::string Feed_Text(double feed);
