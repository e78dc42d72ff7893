#pragma once
// The kit's drawing tests need a GUI application object (fonts, the painting thread pool): made
// once per program before the tests, however many of its files include this header.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

namespace kittest {

class GuiApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kit_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  }
};

inline ::testing::Environment* const kGuiApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

}  // namespace kittest
