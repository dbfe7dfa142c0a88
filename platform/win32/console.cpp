// console.cpp — the runtime's standard streams out of text mode, which would write CR LF for
// every LF and CR CR LF for a CR LF.
#include "console.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

void tvx_binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
