// check.h — any program file against what the machine will really do with it.
#pragma once
#include <cstdio>
#include <string>

// Reads FILE as the program reads and runs it, from the origin after start-up, and lists
// every block that will not run as written as "FILE:LINE: what the machine will do", then the
// summary. Returns 0 when every block runs as written, 1 when not, 2 when FILE cannot be read.
int Check_Program(const std::string& path, bool quiet, std::FILE* report);
