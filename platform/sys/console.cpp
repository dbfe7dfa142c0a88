// console.cpp — POSIX streams are bytes already.
#include "console.h"

void tvx_binary_streams() {}
