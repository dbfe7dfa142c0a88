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

// The file as this program last put it there: its record and the file's stamp right after
// the rename. While the file still has that stamp, it still holds that record.
static bool Written_Known = false;
static unsigned char Written_Record[kRecordBytes];
static FILE_STAMP Written_Stamp;
// Set once the file's bytes were found to be that record at a time when the wall clock had
// passed the stamp's write time by Settle_Ns: a later write then gets a later write time.
// Before that, a write in the same tick of the file system's clock as our own (4 ms on many
// Linux systems, 2 s on FAT) would leave the stamp unchanged, so only the bytes can tell.
static bool Written_Settled = false;
static const int64_t Settle_Ns = 2000000000;

static bool same_stamp(const FILE_STAMP& a, const FILE_STAMP& b) {
  return a.Volume == b.Volume && a.Identity == b.Identity && a.Size == b.Size &&
         a.WriteTime == b.WriteTime;
}

static int64_t wall_clock_ns() {
  struct timeb now;
  ftime(&now);
  return (int64_t)now.time * 1000000000 + (int64_t)now.millitm * 1000000;
}

// Whether "range.txt" holds this record as this program last wrote it. One look at the
// file's stamp; the file is read only until its stamp has settled.
static bool file_holds(const unsigned char* record) {
  if (!Written_Known || memcmp(record, Written_Record, kRecordBytes) != 0) return false;
  FILE_STAMP now;
  if (!GetFileStamp(kRangeFile, &now) || !same_stamp(now, Written_Stamp)) return false;
  if (Written_Settled) return true;
  // The clock is read before the bytes: a write after they were read comes later still.
  const bool settles = wall_clock_ns() - Written_Stamp.WriteTime >= Settle_Ns;
  FILE* f = _fsopen(kRangeFile, "rb", _SH_DENYNO);
  if (f == NULL) return false;
  unsigned char held[kRecordBytes + 1];
  const size_t got = fread(held, 1, sizeof held, f);
  fclose(f);
  if (got != kRecordBytes || memcmp(held, record, kRecordBytes) != 0) return false;
  Written_Settled = settles;
  return true;
}

// Runs on every 10 ms tick while paused. A tick whose record the file already holds, as this
// program wrote it, replaces nothing: a paused program would otherwise write the same 88
// bytes to the disk 100 times a second. Anything else (a moved position, the file edited,
// replaced or deleted meanwhile, a replace that failed) replaces it as before. The record is
// not forced to the disk before the rename: a flush per tick would stall the tick and wear
// the disk, while the rename alone already keeps a crash of the program from ever leaving a
// lost or partial file.
int SaveRange(Coord* co) {
  if (Unread_File_Stays) return 0;
  const double values[kValues] = {co->x0,   co->y0,   co->z0,   co->xmin, co->xmax, co->ymin,
                                  co->ymax, co->zmin, co->zmax, co->F,    co->Accel};
  unsigned char record[kRecordBytes];
  for (int i = 0; i < kValues; i++) put_le(record + 8 * i, values[i]);
  if (file_holds(record)) return 0;

  Written_Known = false;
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
    return 0;
  }
  // The stamp is taken after the rename; a change between the two is found by the bytes.
  Written_Known = GetFileStamp(kRangeFile, &Written_Stamp) != 0;
  memcpy(Written_Record, record, kRecordBytes);
  Written_Settled = false;
  return 0;
}
