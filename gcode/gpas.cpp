// gpas.cpp — the one-block reader of the program file and the two block actions.
#include "gpas.h"

#include <cstdint>
#include <cstring>

// The word letters; a letter's index selects the field its word sets.
static const char chstr[ChStrMAX] = "NGTXYZMPHDSF";
static const int NoLetter = 12;  // index of a byte that is no word letter

static const int EchoMax = 40;     // the echo looks for the line feed in this many bytes
static const int NumTextMax = 10;  // the number's text: 9 characters and the terminator
static const int WordReach = 10;   // a number must end within this of its letter

static int letter_index(char b) {
  for (int i = 0; i < NoLetter; i++)
    if (chstr[i] == b) return i;
  return NoLetter;
}

static bool is_digit(char b) {
  return b >= '0' && b <= '9';
}

// Fills the window with the bytes at gd->fp; the count read. Any failure reads nothing.
static int read_window(GcodeData* gd, char* win) {
  memset(win, 0, GcMax);
  if (gd->hFile == nullptr || gd->hFile == INVALID_HANDLE_VALUE) return 0;
  // The positioning takes a signed 32-bit distance; an offset beyond it is past the end
  // of any program this reader is given.
  if (gd->fp > static_cast<uint32_t>(INT32_MAX)) return 0;
  if (SetFilePointer(gd->hFile, static_cast<LONG>(gd->fp), nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER)
    return 0;
  DWORD got = 0;
  if (!ReadFile(gd->hFile, win, GcMax, &got, nullptr)) return 0;
  return got > static_cast<DWORD>(GcMax) ? GcMax : static_cast<int>(got);
}

// The echo is the line up to its line feed, less the line ending's own byte before it (the
// CR of a CR LF ending or the generator's closing blank). A line that ends in a bare LF has
// no such byte: its last byte is the block's, often the last digit of a number, and stays.
// Only the first 40 bytes are looked at.
static void make_echo(const char* win, char* echo) {
  echo[0] = 0;
  if (win[0] == '\r') return;
  int k = -1;
  for (int i = 0; i < EchoMax && win[i] != 0; i++) {
    if (win[i] == '\n') {
      k = i;
      break;
    }
  }
  if (k <= 0) return;
  const int len = win[k - 1] == '\r' || win[k - 1] == ' ' ? k - 1 : k;
  memcpy(echo, win, len);
  echo[len] = 0;
}

// Whether an LF follows the CR at the window's last byte. The window read has left the file
// just past the window, so one more byte read from there tells; a read that gives none (the
// file ends at the CR, or the read failed) has no LF.
static bool lf_after_window(GcodeData* gd) {
  char next = 0;
  DWORD got = 0;
  return ReadFile(gd->hFile, &next, 1, &got, nullptr) && got == 1 && next == '\n';
}

// Whether the byte at p ends the line: an LF, or a CR that no LF follows. The CR of a CR LF
// is passed over, so that the scan ends at its LF and the next read starts on the next line.
// A lone CR ends the line itself: the next read starts just after it. A window that the file
// filled may cut between a CR and its LF; a shorter one holds the file's last byte.
static bool ends_line(GcodeData* gd, const char* win, int n, int p) {
  if (win[p] == '\n') return true;
  if (win[p] != '\r') return false;
  if (p + 1 < n) return win[p + 1] != '\n';
  return n < GcMax || !lf_after_window(gd);
}

// One number of the block: its text as stored and its two values.
struct Number {
  char stnum[NumTextMax];  // at most 9 characters and the terminator
  int ival;                // the sign and the digits before any '.'; none gives 0
  double dval;             // the whole text's value; no digits give 0
};

static void keep_char(Number* num, int* len, char b) {
  if (*len < NumTextMax - 1) num->stnum[(*len)++] = b;
}

// Reads the number that starts at p (a digit or '-'); the position after it. Characters
// past the ninth are passed over but not kept: such a number is never stored.
static int scan_number(const char* win, int n, int p, Number* num) {
  int len = 0;
  keep_char(num, &len, win[p++]);
  while (p < n && is_digit(win[p])) keep_char(num, &len, win[p++]);
  if (p < n && win[p] == '.') {
    keep_char(num, &len, win[p++]);
    while (p < n && is_digit(win[p])) keep_char(num, &len, win[p++]);
  }
  num->stnum[len] = 0;

  // The values come from the kept text alone. At most nine characters keep both the
  // integer part and the digit string below 10^9, and the digit string and its power of
  // ten exact in a double, so the one division rounds as the runtime's conversion does,
  // and no locale's decimal point gets in the way.
  const char* s = num->stnum;
  bool neg = false;
  if (*s == '-') {
    neg = true;
    s++;
  }
  int ipart = 0;
  double digits = 0.0, scale = 1.0;
  bool any = false, frac = false;
  for (; *s != 0; s++) {
    if (*s == '.') {
      frac = true;
      continue;
    }
    int d = *s - '0';
    if (!frac) ipart = ipart * 10 + d;
    digits = digits * 10.0 + d;
    if (frac) scale *= 10.0;
    any = true;
  }
  num->ival = neg ? -ipart : ipart;
  num->dval = any ? (neg ? -(digits / scale) : digits / scale) : 0.0;
  return p;
}

// Stores one word. Reports "wrong code" for a number with no word letter before it, and
// for a G word beyond the five a block can hold, which would otherwise vanish unseen.
static void store_word(GcodeData* gd, int letter, const Number* num, int* gTF, int debug, HWND hWnd,
                       STR* pStr) {
  switch (letter) {
    case 0:
      gd->Np = num->ival;
      if (debug) {
        char line[32];
        PrtStrInsert(hWnd, pStr, "n:");
        PrtStrInsert(hWnd, pStr, IntStr(num->ival, line));
      }
      break;
    case 1:
      if (gd->nG < 0 || gd->nG >= nGMax) {
        PrtStrInsert(hWnd, pStr, "wrong code");
        break;
      }
      gd->G[gd->nG] = num->ival;
      gd->nG++;
      *gTF = 1;
      break;
    case 2:
      gd->T = num->ival;
      break;
    case 3:
      gd->X = num->dval;
      break;
    case 4:
      gd->Y = num->dval;
      break;
    case 5:
      gd->Z = num->dval;
      break;
    case 6:
      gd->M = num->ival;
      break;
    case 7:
      gd->P = num->ival;
      break;
    case 8:
      gd->H = num->ival;
      break;
    case 9:
      gd->D = num->ival;
      break;
    case 10:
      gd->S = num->ival;
      break;
    case 11:
      gd->F = num->dval;
      break;
    default:
      PrtStrInsert(hWnd, pStr, "wrong code");
      break;
  }
}

// The block read shared by the run's reader and the debug key's: debug adds the N word's
// lines, takes GdProc for the action and reports it.
static int read_block(GcodeData* gd, Coord* xyz, Ui* ui, HWND hWnd, STR* pStr, int debug) {
  char win[GcMax];
  const int n = read_window(gd, win);

  int p = 0;
  gd->nG = 0;
  int PasTF = 0, gTF = 0;

  char echo[EchoMax];
  make_echo(win, echo);
  PrtStrInsert(hWnd, pStr, echo);

  if (gd->close != 1) {
    // Before the block's first word letter the distance to a number counts from the
    // block's start, so a stray number near the start is reported like any other.
    int last = 0;
    // Every pass moves p on by at least two; a position at or past n ends the scan as a
    // line end does.
    while (p < n) {
      char b = win[p];
      if (b == '\n' || b == '\r') break;
      int letter = letter_index(b);
      if (letter < NoLetter) last = p;
      p++;
      // The window's cleared tail past n is never taken for program text.
      if (p < n && (is_digit(win[p]) || win[p] == '-')) {
        PasTF = 1;
        Number num;
        p = scan_number(win, n, p, &num);
        if (p - last <= WordReach) store_word(gd, letter, &num, &gTF, debug, hWnd, pStr);
      }
      // The byte at p is passed over as the separator of the next word, after a number and
      // after a byte that no number follows alike; a line end is no separator. Passing one
      // would read the next line into this block, and whether it is passed would hang on
      // how many bytes stand between the last word and the line end.
      if (p < n && ends_line(gd, win, n, p)) break;
      p++;
    }
  }

  // Within one byte of the end, either side, in unsigned arithmetic: the wrap of fp past
  // the end of a tiny file counts as well.
  const uint32_t d = gd->fp - gd->fpfinal;
  if (d == 0u || d == 1u || d == UINT32_MAX) gd->close = 1;

  if (gd->Np > gd->No && gTF == 1) {
    if (debug) {
      GdProc(gd, xyz, ui, hWnd, pStr);
      PrtStrInsert(hWnd, pStr, "gd proc");
    } else {
      GdProc2(gd, xyz, hWnd, pStr);
    }
  }

  gd->fp += static_cast<uint32_t>(p) + 1u;
  return PasTF;
}

int Gcode_Parcing(GcodeData* gd, Coord* xyz, HWND hWnd, STR* pStr) {
  return read_block(gd, xyz, nullptr, hWnd, pStr, 0);
}

int GPas(GcodeData* gd, Coord* xyz, Ui* ui, HWND hWnd, STR* pStr) {
  return read_block(gd, xyz, ui, hWnd, pStr, 1);
}

static void move_target(const GcodeData* gd, Coord* xyz) {
  xyz->otx = xyz->tx;
  xyz->oty = xyz->ty;
  xyz->otz = xyz->tz;
  xyz->tx = gd->X;
  xyz->ty = gd->Y;
  xyz->tz = gd->Z;
}

static const double RapidFeed = 230.0;       // the feed a G0 block runs at
static const double DebugRapidFeed = 400.0;  // the feed a G0 block read by the debug key takes

static int stored_g_count(const GcodeData* gd) {
  if (gd->nG < 0) return 0;
  return gd->nG > nGMax ? nGMax : gd->nG;
}

int GdProc2(GcodeData* gd, Coord* xyz, HWND, STR*) {
  const int count = stored_g_count(gd);
  for (int i = 0; i < count; i++) {
    switch (gd->G[i]) {
      case 0:
        gd->F = RapidFeed;
        move_target(gd, xyz);
        xyz->F = RapidFeed;
        break;
      case 1:
        move_target(gd, xyz);
        xyz->F = gd->F;
        break;
      case 43:
        move_target(gd, xyz);
        break;
      default:
        break;
    }
  }
  return 0;
}

int GdProc(GcodeData* gd, Coord* xyz, Ui*, HWND, STR*) {
  const int count = stored_g_count(gd);
  for (int i = 0; i < count; i++) {
    switch (gd->G[i]) {
      case 0:
        gd->F = DebugRapidFeed;
        move_target(gd, xyz);
        xyz->F = DebugRapidFeed;
        break;
      case 1:
        move_target(gd, xyz);
        xyz->F = gd->F;
        break;
      default:
        break;
    }
  }
  return 0;
}
