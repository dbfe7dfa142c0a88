// gui_env.cpp — one QApplication for the whole test program, made before the first test.
#include <QApplication>

#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "platform_gui_test";
    static char* argv[] = {arg0, nullptr};
    if (QApplication::instance() == nullptr) app_ = new QApplication(argc, argv);
  }

 private:
  QApplication* app_ = nullptr;  // kept to the end of the process, as the program's is
};

::testing::Environment* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
