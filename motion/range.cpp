// range.cpp — the settings file "range.txt": eleven little-endian doubles, 88 bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "trcoord.h"

static const char kRangeFile[] = "range.txt";
// The new record is written beside the file and renamed over it, so the settings file is at
// every moment either the old record or the new one, never an emptied or half-written file.
static const char kRangeTemp[] = "range.txt.tmp";
static const int kRecordBytes = 88;
// The names a settings file that could not be read is kept under, tried in this order.
static const char* const kKeptNames[] = {
    "range.txt.bad",  "range.txt.bad1", "range.txt.bad2", "range.txt.bad3", "range.txt.bad4",
    "range.txt.bad5", "range.txt.bad6", "range.txt.bad7", "range.txt.bad8", "range.txt.bad9"};
// Set while a settings file that could not be read could not be kept aside either: no save
// may replace it then.
static bool Unread_File_Stays = false;
static const int kValues = 11;

static void put_le(unsigned char* out, double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  for (int b = 0; b < 8; b++) out[b] = (unsigned char)(bits >> (8 * b));
}

static double get_le(const unsigned char* in) {
  uint64_t bits = 0;
  for (int b = 0; b < 8; b++) bits |= (uint64_t)in[b] << (8 * b);
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

int LoadRange(Range* DR, Coord* co) {
  FILE* f = _fsopen(kRangeFile, "rb", _SH_DENYNO);
  if (f == NULL) return -1;
  unsigned char record[kRecordBytes];
  const size_t got = fread(record, 1, sizeof record, f);
  fclose(f);
  if (got < sizeof record) return -1;

  double* fields[kValues] = {&DR->Xpoint, &DR->Ypoint,   &DR->Zpoint, &DR->Xmin,
                             &DR->Xmax,   &DR->Ymin,     &DR->Ymax,   &DR->Zmin,
                             &DR->Zmax,   &DR->Velocity, &DR->Accel};
  for (int i = 0; i < kValues; i++) *fields[i] = get_le(record + 8 * i);

  co->x0 = DR->Xpoint;
  co->y0 = DR->Ypoint;
  co->z0 = DR->Zpoint;
  co->ox0 = co->x0;
  co->oy0 = co->y0;
  co->oz0 = co->z0;
  co->xmin = DR->Xmin;
  co->xmax = DR->Xmax;
  co->ymin = DR->Ymin;
  co->ymax = DR->Ymax;
  co->zmin = DR->Zmin;
  co->zmax = DR->Zmax;
  co->F = DR->Velocity;
  co->Accel = DR->Accel;
  return 0;
}

int SetAsideRange(char* kept) {
  kept[0] = '\0';
  for (const char* name : kKeptNames) {
    if (MoveFileExA(kRangeFile, name, 0)) {
      strcpy(kept, name);
      Unread_File_Stays = false;
      return 1;
    }
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
      Unread_File_Stays = false;
      return 0;
    }
    // A name taken moves on to the next; any other failure would befall every name alike.
    if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) break;
  }
  Unread_File_Stays = true;
  return -1;
}

// Runs on every 10 ms tick while paused. The record is not forced to the disk before the
// rename: a flush per tick would stall the tick and wear the disk, while the rename alone
// already keeps a crash of the program from ever leaving a lost or partial file.
int SaveRange(Coord* co) {
  if (Unread_File_Stays) return 0;
  const double values[kValues] = {co->x0,   co->y0,   co->z0,   co->xmin, co->xmax, co->ymin,
                                  co->ymax, co->zmin, co->zmax, co->F,    co->Accel};
  unsigned char record[kRecordBytes];
  for (int i = 0; i < kValues; i++) put_le(record + 8 * i, values[i]);

  FILE* f = _fsopen(kRangeTemp, "wb", _SH_DENYNO);
  if (f == NULL) return 0;
  const size_t put = fwrite(record, 1, sizeof record, f);
  const bool flushed = fflush(f) == 0;
  const bool closed = fclose(f) == 0;
  // A record that did not reach the temporary file whole (a full disk) must not replace
  // the old one.
  if (put != sizeof record || !flushed || !closed ||
      !MoveFileExA(kRangeTemp, kRangeFile, MOVEFILE_REPLACE_EXISTING)) {
    remove(kRangeTemp);
  }
  return 0;
}
