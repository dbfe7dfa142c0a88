// cmdproc_test.cpp — the typed keywords: key sequences and the operating state they leave.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmdproc.h"
#include "op_fixture.h"

namespace {

// Feeds the keys one at a time to Cmd_Proc, each as its own one-character string. The command
// buffer therefore has to build up across calls in Mode, just as it does while someone types.
void Type(const std::string& keys) {
  for (char c : keys) {
    // The zero after the key makes text a zero-terminated string of length one.
    char text[2] = {c, 0};
    Cmd_Proc(&Mode, text, hWnd, &OprStr);
  }
}

// One table row: the state set before typing, the keys, and the mode, statuses and operation-pane
// lines expected afterwards.
struct KeyCase {
  const char* name;
  int mode, high, low;  // state before the keys
  const char* keys;     // \r is Enter, \b backspace
  // Rows that expect no change repeat their starting values here.
  int want_mode, want_high, want_low;
  std::vector<std::string> want_lines;  // the operation pane afterwards
};

// Rows use kAny both before and after, so finding it unchanged shows that the keys left the low
// status alone.
const int kAny = Uniform_Status;  // a phase that no keyword sets

// Keywords match only in all lowercase or all capitals, so "Open" and "Run" leave the state alone.
// Enter or a blank ends a command, and an unmatched one is just cleared. run and simul start only
// from Ready_Mode and write the mode's name to the pane. wait pauses Run_Status, and the same
// keyword resumes it, while the other keyword does not. Under Stop_Status, run, simul and wait
// change nothing, but open still switches the mode. init sets the high status back to Status_0.
const KeyCase kKeyCases[] = {
    {"open", Close_Mode, Status_0, 0, "open\r", Open_Mode, Status_0, 0, {}},
    {"OPEN", Close_Mode, Status_0, 0, "OPEN\r", Open_Mode, Status_0, 0, {}},
    {"mixed Open matches nothing", Close_Mode, Status_0, 0, "Open\r", Close_Mode, Status_0, 0, {}},
    {"open ended by a blank", Ready_Mode, Status_0, 0, "open ", Open_Mode, Status_0, 0, {}},
    {"open keeps the run state",
     Run_Mode,
     Run_Status,
     kAny,
     "open\r",
     Open_Mode,
     Run_Status,
     kAny,
     {}},
    {"close", Ready_Mode, Status_0, 0, "close\r", Close_Mode, Status_0, 0, {}},
    {"CLOSE during a run", Run_Mode, Run_Status, kAny, "CLOSE\r", Close_Mode, Run_Status, kAny, {}},
    {"run from Ready_Mode",
     Ready_Mode,
     Status_0,
     0,
     "run\r",
     Run_Mode,
     Run_Status,
     Arrival_Status,
     {"Run_Mode"}},
    {"RUN from Ready_Mode",
     Ready_Mode,
     Status_0,
     0,
     "RUN\r",
     Run_Mode,
     Run_Status,
     Arrival_Status,
     {"Run_Mode"}},
    {"Run matches nothing", Ready_Mode, Status_0, 0, "Run\r", Ready_Mode, Status_0, 0, {}},
    {"run twice",
     Ready_Mode,
     Status_0,
     0,
     "run\rrun\r",
     Run_Mode,
     Run_Status,
     Arrival_Status,
     {"Run_Mode"}},
    {"run in Close_Mode", Close_Mode, Status_0, 0, "run\r", Close_Mode, Status_0, 0, {}},
    {"run in Debug_Mode", Debug_Mode, Status_0, 0, "run\r", Debug_Mode, Status_0, 0, {}},
    {"wait then run during a run",
     Run_Mode,
     Run_Status,
     kAny,
     "wait\rrun\r",
     Run_Mode,
     Run_Status,
     kAny,
     {}},
    {"wait during a run", Run_Mode, Run_Status, kAny, "WAIT\r", Run_Mode, Wait_Status, kAny, {}},
    {"wait when nothing runs", Ready_Mode, Status_0, 0, "wait\r", Ready_Mode, Status_0, 0, {}},
    {"run after Stop_Status",
     Run_Mode,
     Stop_Status,
     Complete_Status,
     "run\r",
     Run_Mode,
     Stop_Status,
     Complete_Status,
     {}},
    {"simul after Stop_Status",
     Run_Mode,
     Stop_Status,
     Complete_Status,
     "simul\r",
     Run_Mode,
     Stop_Status,
     Complete_Status,
     {}},
    {"wait after Stop_Status",
     Run_Mode,
     Stop_Status,
     Complete_Status,
     "wait\r",
     Run_Mode,
     Stop_Status,
     Complete_Status,
     {}},
    {"open after Stop_Status",
     Run_Mode,
     Stop_Status,
     Complete_Status,
     "open\r",
     Open_Mode,
     Stop_Status,
     Complete_Status,
     {}},
    {"init during a run", Run_Mode, Run_Status, kAny, "init\r", Init_Mode, Status_0, kAny, {}},
    {"INIT", Ready_Mode, Wait_Status, 0, "INIT\r", Init_Mode, Status_0, 0, {}},
    {"o p e n x backspace Enter", Close_Mode, Status_0, 0, "openx\b\r", Open_Mode, Status_0, 0, {}},
    {"backspace with an empty command", Ready_Mode, Status_0, 0, "\b", Ready_Mode, Status_0, 0, {}},
    {"ten letters", Ready_Mode, Status_0, 0, "runrunrunr\r", Ready_Mode, Status_0, 0, {}},
    {"nine letters then run",
     Ready_Mode,
     Status_0,
     0,
     "abcdefghi\rrun\r",
     Run_Mode,
     Run_Status,
     Arrival_Status,
     {"Run_Mode"}},
    {"simul wait simul",
     Ready_Mode,
     Status_0,
     0,
     "simul\rwait\rsimul\r",
     Simulation_Mode,
     Run_Status,
     Arrival_Status,
     {"Simulation_Mode"}},
    {"SIMUL from Ready_Mode",
     Ready_Mode,
     Status_0,
     0,
     "SIMUL ",
     Simulation_Mode,
     Run_Status,
     Arrival_Status,
     {"Simulation_Mode"}},
    {"wait during a simulation",
     Simulation_Mode,
     Run_Status,
     kAny,
     "wait\r",
     Simulation_Mode,
     Wait_Status,
     kAny,
     {}},
    {"simul does not resume a run",
     Run_Mode,
     Wait_Status,
     kAny,
     "simul\r",
     Run_Mode,
     Wait_Status,
     kAny,
     {}},
    {"run does not resume a simulation",
     Simulation_Mode,
     Wait_Status,
     kAny,
     "run\r",
     Simulation_Mode,
     Wait_Status,
     kAny,
     {}},
    {"debug from Ready_Mode", Ready_Mode, Status_0, 0, "debug\r", Debug_Mode, Status_0, 0, {}},
    {"DEBUG from Ready_Mode", Ready_Mode, Status_0, 0, "DEBUG\r", Debug_Mode, Status_0, 0, {}},
    {"debug in Close_Mode", Close_Mode, Status_0, 0, "debug\r", Close_Mode, Status_0, 0, {}},
    {"debug during a run", Run_Mode, Run_Status, kAny, "debug\r", Run_Mode, Run_Status, kAny, {}},
    {"debug leaves by close", Debug_Mode, Status_0, 0, "close\r", Close_Mode, Status_0, 0, {}},
    {"next is cleared like any unmatched command",
     Run_Mode,
     Run_Status,
     Wait_Status,
     "next\rrun\r",
     Run_Mode,
     Run_Status,
     Wait_Status,
     {}},
    {"a blank alone matches nothing", Ready_Mode, Status_0, 0, " ", Ready_Mode, Status_0, 0, {}},
};

// Joins the shared fixture to gtest's parameter interface so that each KeyCase row runs as a test
// of its own.
class CmdProcTest : public OpTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CmdProcTest, KeysLeaveTheMode) {
  const KeyCase& c = GetParam();
  // The state is written straight into Mode because Cmd_Proc decides what a keyword does from
  // these three fields.
  Mode.mode = c.mode;
  Mode.high_status = c.high;
  Mode.low_status = c.low;
  Type(c.keys);
  EXPECT_EQ(Mode.mode, c.want_mode);
  EXPECT_EQ(Mode.high_status, c.want_high);
  EXPECT_EQ(Mode.low_status, c.want_low);
  // An empty want_lines means Cmd_Proc wrote nothing to the operation pane.
  EXPECT_EQ(op_lines(OprStr), c.want_lines);
  // Every case ends with a blank, Enter or a lone backspace: the command is empty again.
  EXPECT_EQ(Mode.Cmdi, 0);
  // Every byte is checked, not only the first, so a character left behind by a cleared command
  // would be caught.
  for (char b : Mode.CmdBuf) EXPECT_EQ(b, 0);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_'. The row index is appended so that two names mapping to the same text stay distinct;
// for example, row 22 becomes "o_p_e_n_x_backspace_Enter_22".
std::string CaseName(const ::testing::TestParamInfo<KeyCase>& info) {
  std::string out;
  for (const char* p = info.param.name; *p != 0; p++) {
    char ch = *p;
    // The explicit ASCII ranges keep the result independent of the locale.
    bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    out += alnum ? ch : '_';
  }
  return out + "_" + std::to_string(info.index);
}

// ValuesIn runs one instance per element of kKeyCases, named by CaseName.
INSTANTIATE_TEST_SUITE_P(Keywords, CmdProcTest, ::testing::ValuesIn(kKeyCases), CaseName);

using CmdBufTest = OpTest;

// The tenth letter is dropped and Cmdi stops at 9. Two backspaces then bring it to 7 and zero the
// freed positions, so CmdBuf still reads as a string.
TEST_F(CmdBufTest, HoldsAtMostNineCharactersAndZerosAfterThem) {
  Type("abcdefghij");
  EXPECT_EQ(Mode.Cmdi, 9);
  EXPECT_STREQ(Mode.CmdBuf, "abcdefghi");
  Type("\b\b");
  EXPECT_EQ(Mode.Cmdi, 7);
  EXPECT_STREQ(Mode.CmdBuf, "abcdefg");
  EXPECT_EQ(Mode.CmdBuf[7], 0);
  EXPECT_EQ(Mode.CmdBuf[8], 0);
}

// Control characters other than Enter, blank and backspace are stored like letters; Enter then
// empties the buffer.
TEST_F(CmdBufTest, TakesControlCharactersButNotTheTerminators) {
  Type("a\x01\t");
  EXPECT_EQ(Mode.Cmdi, 3);
  EXPECT_EQ(Mode.CmdBuf[1], '\x01');
  EXPECT_EQ(Mode.CmdBuf[2], '\t');
  Type("\r");
  EXPECT_EQ(Mode.Cmdi, 0);
}

// The comparison covers all 10 bytes of CmdBuf, nine characters plus a terminator. After the
// backspace, the x at position 4 must be zero.
TEST_F(CmdBufTest, RemovedCharacterIsGoneFromTheBuffer) {
  Type("openx\b");
  EXPECT_EQ(Mode.Cmdi, 4);
  EXPECT_EQ(std::string(Mode.CmdBuf, sizeof Mode.CmdBuf), std::string("open\0\0\0\0\0\0", 10));
}

// Until a blank or Enter arrives, the typed word stays readable in CmdBuf; the blank then clears
// it.
TEST_F(CmdBufTest, KeepsTheWordForTheHandConfirmationUntilTheBlank) {
  Type("next");
  EXPECT_STREQ(Mode.CmdBuf, "next");
  Type(" ");
  EXPECT_STREQ(Mode.CmdBuf, "");
}

// An out-of-range count is pulled back into 0..9. A character moves 57 down to 9, and a backspace
// moves -3 up to 0.
TEST_F(CmdBufTest, DamagedCountStaysInBounds) {
  Mode.Cmdi = 57;
  Type("x");
  EXPECT_EQ(Mode.Cmdi, 9);
  Mode.Cmdi = -3;
  Type("\b");
  EXPECT_EQ(Mode.Cmdi, 0);
}

// The return value is 0 both for a stored character and for Enter.
TEST_F(CmdBufTest, AlwaysReturnsZero) {
  char text[2] = {'r', 0};
  EXPECT_EQ(Cmd_Proc(&Mode, text, hWnd, &OprStr), 0);
  text[0] = '\r';
  EXPECT_EQ(Cmd_Proc(&Mode, text, hWnd, &OprStr), 0);
}

}  // namespace
