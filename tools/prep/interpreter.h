// interpreter.h — the common subset of RS274/NGC that CAM post-processors write, with the
// meaning LinuxCNC's G-code documentation gives each word, turned into moves and part ends.
#pragma once
#include <map>
#include <string>

#include "diagnostics.h"
#include "lines.h"
#include "path.h"
#include "words.h"

struct InterpreterSettings {
  bool machine_inch = false;  // the machine's length unit is the inch (else the millimetre)
  double tolerance = 0;       // how far a cutting move may leave its path, machine units
};

class Interpreter {
 public:
  Interpreter(const InterpreterSettings& s, PathSink* sink, Diagnostics* d);
  // Acts on one line. False once the program has ended (M2, M30 or the closing '%'):
  // LinuxCNC reads no further.
  bool Line(const SourceLine& line);
  // The file ended (last_line is its last line).
  void Finish(long last_line);

  long arcs() const { return arcs_; }    // G2 and G3 blocks expanded
  long holes() const { return holes_; }  // canned cycle holes expanded
  bool ended() const { return ended_; }  // by M2, M30 or '%'
  const double* position() const { return pos_; }

 private:
  bool Block_Words(const Block& b, long line);
  void Act(const Block& b, long line);
  void Straight(int mode, const Block& b, long line);
  void Arc(int mode, const Block& b, long line);
  void Cycle(int code, const Block& b, long line);
  void Tool_Change(const Block& b, long line);
  void Part_Stop(long line);
  void Refuse(long line, const std::string& why);
  void Emit(const PathMove& m);
  double Unit() const;  // machine units in one program unit
  bool Target(const Block& b, double out[3]) const;
  std::string Comment_For_Tool(int tool, const Block& b) const;
  void Pending_Tool_Note();

  InterpreterSettings set_;
  PathSink* sink_;
  Diagnostics* diag_;
  bool refused_line_ = false;  // the current line is refused: nothing of it acts
  Block block_;                // the current line's words (kept: its storage is reused)

  // The words of the current line, by letter (A..Z); G and M codes apart.
  bool has_[26];
  double val_[26];
  std::string text_[26];
  int g_[16], ng_;  // G codes × 10 (90.1 is 901)
  int m_[16], nm_;

  // Modal state.
  double pos_[3] = {0, 0, 0};  // the program's position, machine units
  bool inch_;                  // the program's words are inches (G20)
  bool incremental_ = false;   // G91
  bool arc_absolute_ = false;  // G90.1
  int plane_ = 17;
  int motion_ = -1;            // 0, 1, 2, 3, a cycle (73, 81 ...) or -1: none in force
  int before_cycle_ = -1;      // the G0 or G1 in force when the cycles began, else -1
  bool after_cycle_ = false;   // G80 gave the motion back to before_cycle_
  double feed_ = 0;            // F, program units per minute; 0 until given
  bool old_z_retract_ = true;  // G98 (LinuxCNC's default), else G99
  // Canned cycles: whether a series runs, the Z it began at, the sticky words.
  bool series_ = false;
  double old_z_ = 0;
  bool r_set_ = false, z_set_ = false, q_set_ = false, p_set_ = false;
  double r_word_ = 0, z_word_ = 0, q_word_ = 0, p_word_ = 0;  // program units
  // Tools.
  int selected_ = -1;       // the last T
  long selected_line_ = 0;  // where it was given, while no M6 has taken it
  bool selection_pending_ = false;
  std::map<int, std::string> tool_comments_;  // comments that begin "T<n>"
  std::string last_message_;                  // the last "(MSG, ...)" since the last part end
  // The program.
  bool started_ = false;       // a line other than blanks and comments has been read
  bool percent_open_ = false;  // the program began with a '%' line
  bool ended_ = false;
  long arcs_ = 0, holes_ = 0;
};
