#pragma once
// The journal of an import while it runs: one hidden file in the database folder,
// ".import-<id>.journal", naming what the import was asked for and every study it stores files
// of (each written through to the disk before the study's first file is stored). An import that
// runs to its end with every file stored removes its journal; one cut short leaves it (the
// user's cancel says so in it), and so does one that could not store every file (it says so),
// and the next opening finds it: the studies it names may lack files.
//
// Text, one record a line (one a copy or an editor ended in "\r\n" or spaces read as written):
//   Corvia import journal 1
//   started 2024-03-05T10:15:00.000Z
//   source <the path's bytes, percent-encoded>
//   found <count> <digest>  written before the first copy: how many files the import found to
//                        store, and the SHA-256 (hex) of their list (digestOf)
//   content <index> <digest>  written with it for each file found (0-based): what it held then,
//                        by its path and content (contentOf, 16 hex digits)
//   study <study instance UID>
//   file <index> <study instance UID> <SOP instance UID>
//                        the header of file <index> (0-based, of those found) was read: an
//                        instance of that study
//   file <index>         file <index> was read: no file of any study (passed over on purpose)
//   whole <study instance UID>  every file of that study was stored since (by this import, which
//                        could not store others, or by one run again over the same sources):
//                        the journal marks it no more
//   not stored           the import ran to its end without storing every file of the studies
//                        it still names
//   disk full            some of them because the disk holding the database was full
//   cancelled            the user cancelled the import
//   told                 the user was told (at the cancel, or at an opening after the end)
// A journal is read as untrusted input: a link or another kind of file is not read, nor one the
// disk fails to read or the program has no right to; such a journal is left as it is for an
// opening that reads it (never taken for an empty one), and told at every opening as one that may
// name any study (DicomInterruptedImport::studiesUnknown). Its size is bounded. A line cut short
// as it was written ends in "~" and is left out; any other line that is no record (a study line
// whose UID is not one) may have named a study, so the journal cannot be read whole and may name
// studies it does not tell. The "found",
// "content" and "file" lines are not flushed on their own (a flush a part would cost the import
// more than they are worth; the first "study" line's flush takes the "found" and "content" lines
// with it): only whole lines count, and a line lost leaves a file unknown, which keeps marks,
// never clears one. A journal of an earlier version has no "content" lines, or none of the three.
// One whose counts disagree with its lines (files past the count found, fewer or more "content"
// lines than that count), or of another version, is read for the studies it names, which it then
// marks whatever is imported (DicomInterruptedImport::unreadable). One that holds no whole first
// line was cut before anything was stored: it is removed.
//
// Room for the lines that end the import ("not stored", "whole", "told") is kept on the disk
// beyond the journal's end while it runs (where the file system can keep it): on a full disk they
// are still written, and the lines that can be lost ("file") are left out rather than take it.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

struct DicomInterruptedImport;

class ImportJournal {
 public:
  // Starts the journal of an import of `sources` in the database folder `baseDir`: on the disk,
  // its name too, before this returns. Null (with `error` set) when it cannot be written; the
  // import then runs without one.
  static std::unique_ptr<ImportJournal> start(const QString& baseDir, const QStringList& sources,
                                              QString* error);
  // Leaves the journal as it is (an import that ended without finish() or cancel()).
  ~ImportJournal();
  ImportJournal(const ImportJournal&) = delete;
  ImportJournal& operator=(const ImportJournal&) = delete;

  // Files of the study `studyInstanceUID` are about to be stored: written (and flushed to the
  // disk) the first time, before this returns. A failed write is logged once.
  void noteStudy(const QString& studyInstanceUID);
  // The files the import found to store: how many, digestOf() their list, and what each held
  // (contentOf). Written before the first copy.
  void noteFound(qsizetype count, const QByteArray& digest, const QList<quint64>& contents);
  // A file found whose header was read: an instance of a study, or (UIDs empty) no file of any
  // study. Told from the thread that read it (the parts read ahead) or the importing one.
  struct FileRead {
    qsizetype index = 0;  // of the files found
    QString studyInstanceUID, sopInstanceUID;
  };
  void noteRead(const QList<FileRead>& files);
  const QSet<QString>& studies() const { return m_studies; }
  QString path() const { return m_path; }
  // The import ran to its end: the journal is removed, the removal on the disk before this
  // returns (a power cut after it never marks the import's studies again).
  void finish();
  // The user cancelled the import: said in the journal, which stays.
  void cancel();
  // The import ran to its end without storing every file of the studies `lacking` (some because
  // the disk is full: `diskFull`): the journal stays, marking those only (the others are said to
  // be whole), on the disk before this returns.
  void endWithFilesNotStored(const QSet<QString>& lacking, bool diskFull);
  // Says in the journal of `import` that the user was told of it.
  static void told(const DicomInterruptedImport& import);
  // What the journal holds now, as the next opening would read it.
  DicomInterruptedImport record(bool cancelled) const;

  // The journals that imports cut short left in `baseDir`, oldest first; one that cannot be read
  // at all is one of them too, naming no study (logged and left as it is).
  static QList<DicomInterruptedImport> readLeft(const QString& baseDir);
  // Removes a journal that readLeft() gave (its import was run again to its end).
  static void remove(const DicomInterruptedImport& import);
  // Says in the journal of `import` that every file of the studies `whole` was stored since (an
  // import run again over its sources stored them, though not every file of its other studies),
  // on the disk before this returns. False (logged) when it cannot be written.
  static bool studiesWhole(const DicomInterruptedImport& import, const QStringList& whole);
  // The digest of a list of files, each line its path, size and modification time: the same
  // lines in any order, and any of them twice, give the same digest.
  static QByteArray digestOf(QStringList lines);
  // What a file found held, as a journal tells it: a digest of its clean path, its size and its
  // first bytes (`head`: at most kContentHead of them). The instance's UIDs lie there (the
  // database knows an instance by them), and its times are no part of it: a copy made without
  // keeping them holds the same.
  static constexpr qsizetype kContentHead = 4096;
  static quint64 contentOf(const QString& cleanPath, qint64 size, QByteArrayView head);

 private:
  ImportJournal(QString path, QString folder, int fd);
  bool append(const QByteArray& lines);
  // Writes `lines` whole (and on the disk when `durable`); false with errno set. Lock held.
  bool write(QByteArray lines, bool durable);
  // Keeps room on the disk for `bytes` more beyond the journal's end, besides the room kept for
  // its last lines; false when the disk has none (true where the file system keeps no room).
  // Lock held.
  bool keepRoom(qsizetype bytes);

  QString m_path;
  QString m_folder;  // the database folder it lies in
  int m_fd;
  QStringList m_sources;
  QDateTime m_started;
  QSet<QString> m_studies;
  QSet<QString> m_whole;  // of m_studies, those said to be whole (endWithFilesNotStored)
  bool m_notStored = false;
  bool m_diskFull = false;
  bool m_failed = false;
  // The room kept for the last lines: "not stored", "disk full", "told", and a "whole" line for
  // each study named.
  qsizetype m_endRoom = 4096;
  // The writes of the threads that tell it files read, and what they told.
  mutable std::mutex m_mutex;
  qsizetype m_found = -1;
  QByteArray m_digest;
  QList<quint64> m_contents;
  QSet<qsizetype> m_read;
  QHash<QString, QStringList> m_instances;
  qsizetype m_fileLineBytes = 0;
  bool m_lineCut = false;  // the last write ended within a line
};
