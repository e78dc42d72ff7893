#pragma once
// GoogleTest prints a QString in a failure message as its text in quotes, for the test programs of
// every layer (one definition, however many of a program's files include it).

#include <QString>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
