// test_main.cpp — the entry of every Windows test program: GoogleTest's own, with the output
// streams unbuffered and a crash reported and ended at once.
//
// Under Wine the runner sends a program's output to a file, which the C runtime buffers
// whole: a program that Wine or its server ends from outside would leave no line to say how
// far it came, and the runner could not tell a program that never started from one that ran.
//
// A crash ends the program with its own line: left to the system, an unhandled exception
// starts Wine's debugger, which waits with nobody to answer it, and the test would hang until
// its timeout instead of failing where it crashed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

LONG WINAPI Report_Crash(EXCEPTION_POINTERS* e) {
  const EXCEPTION_RECORD* r = e != nullptr ? e->ExceptionRecord : nullptr;
  std::fprintf(stderr, "crashed: exception 0x%08lx at address %p\n",
               r != nullptr ? static_cast<unsigned long>(r->ExceptionCode) : 0ul,
               r != nullptr ? r->ExceptionAddress : nullptr);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(Report_Crash);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
