// The window tests need a widget application, a private home (XDG folders, user defaults,
// bundles) and an English user locale; this main replaces gtest_main for them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "ReportTestSupport.h"

int main(int argc, char** argv) {
  reporttest::setUpProcess();
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  // The plug-in bundle of the framework copy under test: three translations.
  reporttest::writeStringsFile(
      QStringLiteral("en"), QStringLiteral("\"Performing Physician\" = \"Performing Physician\";\n"
                                           "\"PDF Report\" = \"PDF Report\";\n"));
  reporttest::writeStringsFile(QStringLiteral("fr"),
                               QStringLiteral("\"Performing Physician\" = \"M\\U00e9decin\";\n"
                                              "\"PDF Report\" = \"Rapport PDF\";\n"));
  reporttest::writeStringsFile(QStringLiteral("de"),
                               QStringLiteral("\"Performing Physician\" = \"Arzt\";\n"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
