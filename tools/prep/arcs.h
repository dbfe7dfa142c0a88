// arcs.h — G2 and G3 arcs: their circle from I, J, K or R, and their chords.
#pragma once
#include <string>

// An arc's words, in machine units.
struct ArcWords {
  bool clockwise = false;  // G2
  int plane = 17;          // 17 (XY), 18 (ZX) or 19 (YZ)
  double start[3] = {0, 0, 0};
  double end[3] = {0, 0, 0};                     // where no axis word was given, the start's value
  bool end_in_plane = false;                     // an axis word of the plane was given
  bool offset_given[3] = {false, false, false};  // I, J, K
  double offset[3] = {0, 0, 0};                  // I, J, K as given (machine units)
  bool absolute_centre = false;                  // G90.1: I, J, K are the centre itself
  bool radius_given = false;                     // R format
  double radius = 0;                             // R, machine units; below 0: the long way
  int turns = 1;                                 // P: full turns, the programmed arc included
  double mm_per_unit = 1;     // millimetres in one machine unit, for the radius checks
  bool inch_program = false;  // the program's words are inches (the checks' own limits)
};

// The circle or helix an arc runs on.
struct ArcPath {
  int u, v, w;       // the plane's first and second axes and the helix axis (0 X, 1 Y, 2 Z)
  double centre[2];  // in the plane, machine units
  double r0, r1;     // radius at the start and at the end
  double a0;         // angle of the start, radians
  double sweep;      // radians, below 0 clockwise
  double start[3], end[3];
};

// Makes the arc; false with the operator's reason where LinuxCNC's rules refuse it.
bool Make_Arc(const ArcWords& words, ArcPath* arc, std::string* why);

// The chords that keep every point of the arc within max_sag of them (quarter turns where
// max_sag is 0), at most max_chords; 0 when that is not enough.
long Chord_Count(const ArcPath& arc, double max_sag, long max_chords);
// Point k of n along the arc (k = n is the end itself), and the chords' largest sag.
void Arc_Point(const ArcPath& arc, long k, long n, double out[3]);
double Chord_Sag(const ArcPath& arc, long n);
