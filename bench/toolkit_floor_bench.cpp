// toolkit_floor_bench.cpp — what the toolkit alone costs idle on this machine: a bare Qt
// Widgets window of the program's client size with the program's two precise timers (10 ms
// and 50 ms) doing nothing. The window's idle figures are read against it: no program that
// wakes 100 times a second on this toolkit idles below it. Reports, never asserts.
//
// Usage: toolkit_floor_bench [--seconds S]
// Runs on Qt's current platform (offscreen when QT_QPA_PLATFORM says so).
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static double Cpu_Seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char** argv) {
  double seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1034, 611);  // the main window's client area
  window.show();
  QTimer machine, display;
  machine.setTimerType(Qt::PreciseTimer);
  display.setTimerType(Qt::PreciseTimer);
  QObject::connect(&machine, &QTimer::timeout, [] {});
  QObject::connect(&display, &QTimer::timeout, [] {});
  machine.start(10);
  display.start(50);
  double cpu0 = 0;
  QElapsedTimer wall;
  // As the window's bench does: start-up out of the way first.
  QTimer::singleShot(1500, [&] {
    cpu0 = Cpu_Seconds();
    wall.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
      double idle = (Cpu_Seconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
      std::printf("CPU while idle, window shown             %.2f %% of one core\n", idle * 100);
      app.quit();
    });
  });
  return app.exec();
}
