#pragma once
// Integer String (IS) values as the readers take them: one whole number from -2147483648 to
// 2147483647 (digits, a sign before them allowed, blanks around), nothing else.

#include <QString>

class DcmElement;

namespace corviadicom {

// The value of `element`, when it is one such number; false for anything else ("", "abc",
// "3.5", "2147483648", two values).
bool readIntegerString(DcmElement* element, int* value);

// The value of `element` as a message shows it: as the file writes it, printable characters of
// the default repertoire only, at most 32 of them.
QString shownValue(DcmElement* element);

// The frames `element` (Number of Frames) says a file holds: one when there is no such element
// (an image without the Multi-frame module is one frame); otherwise its value, which must be a
// whole number from 1 to 2147483647. Anything else leaves the frames unknown: false, with `why`
// naming the value as the file gives it.
bool readNumberOfFrames(DcmElement* element, int* frames, QString* why);

}  // namespace corviadicom
