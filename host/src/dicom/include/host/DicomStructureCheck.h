#pragma once
// A walk over the element stream of a DICOM file that builds nothing and recurses only as deep
// as it allows, made before DCMTK parses the file. DCMTK reads sequences recursively, so a few
// hundred kilobytes of sequences nested ten thousand deep exhaust the stack; this walk finds
// them first. It also finds files that end before their last element (a file still being
// written, or cut short).
//
// The walk follows what DCMTK reads: the preamble and meta header, the transfer syntax they name
// (deflated data sets are inflated on the way), explicit and implicit VR, defined and undefined
// lengths, items and delimiters, encapsulated pixel data. Where DCMTK could read an element as a
// sequence that the walk cannot be sure of (implicit VR, unknown VRs, data sets without a meta
// header, whose transfer syntax DCMTK guesses), the walk looks into it as a sequence as well and
// counts what it finds there: it may count deeper than DCMTK would, never less deep.

#include <QByteArray>
#include <QString>

class DicomStructureCheck {
 public:
  enum class Verdict {
    Complete,   // every element ends within the file, nesting within the limit
    Truncated,  // an element, item or sequence goes past the end of the file
    TooDeep,    // sequences nested deeper than the limit
    Malformed,  // bytes that no DICOM reader can take as elements
    Unreadable  // the file cannot be opened or read
  };
  struct Result {
    Verdict verdict = Verdict::Unreadable;
    int depth = 0;   // deepest sequence nesting seen
    QString detail;  // what was found, for a log line (empty when complete)
    // The outermost data set's pixel data, as the walk met it, for what Number of Frames may
    // say: its element in group 7FE0 (0x0010 pixel data, 0x0008 float, 0x0009 double float; 0
    // when there is none), the length of its value, and, encapsulated, its fragments (the
    // offset table left out; -1 for native data).
    quint16 pixelDataElement = 0;
    quint64 pixelDataLength = 0;
    qint64 pixelDataFragments = -1;
    // Only a complete file goes to DCMTK: where the walk had to stop, it cannot tell how deep
    // what follows is nested, and DCMTK may read on.
    bool complete() const { return verdict == Verdict::Complete; }
    // "<what was found>" for messages: "truncated: the file ends early (byte 200)".
    QString describe() const;
  };

  // Sequences nested deeper than this are refused. Real objects stay far below it (structured
  // reports nest their content a dozen levels at most); DCMTK's recursion takes well under a
  // megabyte of stack at this depth.
  static constexpr int kMaxSequenceDepth = 64;

  static Result checkFile(const QString& path, int maxDepth = kMaxSequenceDepth);
  static Result checkBuffer(const QByteArray& bytes, int maxDepth = kMaxSequenceDepth);
  // The same on `size` bytes at `data` (a file read whole), walked where they lie.
  static Result checkBytes(const char* data, quint64 size, int maxDepth = kMaxSequenceDepth);
};
