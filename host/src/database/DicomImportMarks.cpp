// The marks of imports cut short before: which of them an import run again over the same folders
// clears (settleInterruptedImports), in the steps of a Settling.
#include <algorithm>

#include "DicomImport.h"
#include "ImportJournal.h"
#include "foundation/Log.h"

using namespace dicomdatabase;

// One settling of the imports cut short before, by an import that ran to its end over `files`:
// the cut imports it ran again are found, each study of theirs judged whole or still marked, the
// instances a verdict waits on looked at, the verdicts applied to the records, then the journals
// changed and the log told.
struct DicomDatabase::Settling {
  // What is said of one cut import's studies.
  struct Verdict {
    QString journalPath;
    QStringList whole, still, why;
    QHash<QString, QStringList> toCheck;  // studies whole if these instances are stored
  };

  Settling(DicomDatabase& database, const std::vector<ImportFile>& files,
           const ImportLosses& losses, const QSet<QString>& lacking)
      : db(database), files(files), losses(losses), lacking(lacking) {}

  // The imports cut short before, each of whose sources one of `sources` holds; false when none.
  bool findImportedAgain(const QStringList& sources) {
    QStringList done;
    for (const QString& source : sources) done << cleanedPath(source);
    const auto importedAgain = [&](const QString& earlier) {
      const QString e = cleanedPath(earlier);
      return std::any_of(done.begin(), done.end(),
                         [&](const QString& d) { return folderHolds(d, e); });
    };
    std::lock_guard lock(db.m_mutex);
    for (const DicomInterruptedImport& cut : std::as_const(db.m_interrupted))
      if (!cut.sources.isEmpty() &&
          std::all_of(cut.sources.begin(), cut.sources.end(), importedAgain))
        again << cut;
    return !again.isEmpty();
  }

  // Each cut import's verdict on its studies.
  void judge() {
    found.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      found[i] = cleanedPath(files[i].path);
      contents.insert(files[i].content);
    }
    for (const DicomInterruptedImport& cut : std::as_const(again)) verdicts.push_back(judged(cut));
  }

  // A study's mark goes only once every file the cut import found of it is in the database. What
  // it found, its journal tells: each file it read by the instance it held, which must be in the
  // database with its file (stored by this import or before); each it did not read (a file of
  // any of its studies) by its path and content, which this import must have found again as it
  // was, and so stored (or named not stored). A file not stored whose study is not known may be
  // any study's; a journal that cannot be read whole, or does not say what it found, cannot tell.
  Verdict judged(const DicomInterruptedImport& cut) const {
    Verdict v{cut.journalPath, {}, {}, {}, {}};
    const auto keep = [&](const QString& uid, const QString& why) {
      v.still << uid;
      if (!v.why.contains(why)) v.why << why;
    };
    if (!cut.goesOnceItMarksNothing())
      v.why << QStringLiteral("its journal may name studies it does not tell (%1)")
                   .arg(cut.unreadable);
    const bool unknown = losses.unknownStudy || losses.everyStudy;
    const QString unfound = cut.tellsWhatItFound() ? unreadFilesNotFoundAgain(cut) : QString();
    for (const QString& uid : cut.studyInstanceUIDs) {
      if (unknown)
        keep(uid, QStringLiteral("files whose study is not known not stored"));
      else if (lacking.contains(uid))
        keep(uid, QStringLiteral("files of theirs not stored"));
      else if (!cut.unreadable.isEmpty())
        keep(uid, QStringLiteral("its journal cannot be read whole, %1").arg(cut.unreadable));
      else if (!cut.tellsWhatItFound())
        keep(uid, QStringLiteral("its journal, of an earlier version, does not tell which files "
                                 "it found"));
      else if (!unfound.isEmpty())
        keep(uid, unfound);
      else
        v.toCheck.insert(uid, cut.instances.value(uid));
    }
    return v;
  }

  // Why files the cut import found and did not read may lack (empty when this import found each
  // of them again as it was).
  QString unreadFilesNotFoundAgain(const DicomInterruptedImport& cut) const {
    if (cut.contentsTold) {
      const bool all = std::all_of(cut.unreadFiles.begin(), cut.unreadFiles.end(),
                                   [&](quint64 c) { return contents.contains(c); });
      return all ? QString()
                 : QStringLiteral(
                       "files it found and had not read are not found again as they "
                       "were then");
    }
    // A journal of an earlier version tells the files it found by their times too.
    if (cut.filesRead >= cut.filesFound) return {};
    QStringList within;
    for (const QString& source : cut.sources) within << cleanedPath(source);
    if (listingDigest(files, within, &found) == cut.filesDigest) return {};
    return QStringLiteral("the files there changed since, and it had not read every one of them");
  }

  // The instances the verdicts wait on: their files in the records (the lock taken for that
  // only), looked at without the lock.
  void checkInstances() {
    QHash<QString, QString> pathOf;
    {
      std::lock_guard lock(db.m_mutex);
      for (const Verdict& v : verdicts)
        for (const QStringList& instances : v.toCheck)
          for (const QString& sop : instances)
            if (const DicomImage* image = db.m_imageByUID.value(sop))
              pathOf.insert(sop, image->m_completePath);
    }
    for (Verdict& v : verdicts) {
      for (auto it = v.toCheck.cbegin(); it != v.toCheck.cend(); ++it) {
        const bool stored = std::all_of(it->begin(), it->end(), [&](const QString& sop) {
          DicomFileStamp stamp;
          return pathOf.contains(sop) && stampOfFile(pathOf.value(sop), &stamp);
        });
        if (stored) {
          v.whole << it.key();
          continue;
        }
        v.still << it.key();
        const QString why = QStringLiteral("files of theirs it found are not in the database");
        if (!v.why.contains(why)) v.why << why;
      }
    }
  }

  // The verdicts applied to the cut imports the records hold (lock taken): one that marks nothing
  // more is settled, one whose studies are whole in part keeps the others. The studies that stay
  // marked are added to `kept`.
  void apply(QSet<QString>* kept) {
    std::lock_guard lock(db.m_mutex);
    for (const Verdict& v : verdicts) {
      const auto it = std::find_if(
          db.m_interrupted.begin(), db.m_interrupted.end(),
          [&](const DicomInterruptedImport& cut) { return cut.journalPath == v.journalPath; });
      if (it == db.m_interrupted.end()) continue;  // settled meanwhile by another import
      const QSet<QString> whole(v.whole.begin(), v.whole.end());
      QStringList still = it->studyInstanceUIDs;
      still.removeIf([&](const QString& uid) { return whole.contains(uid); });
      if (still.isEmpty() && it->goesOnceItMarksNothing()) {
        settled << *it;
        db.m_interrupted.erase(it);
        continue;
      }
      if (still.size() < it->studyInstanceUIDs.size()) {
        QStringList wholeNow = it->studyInstanceUIDs;
        wholeNow.removeIf([&](const QString& uid) { return !whole.contains(uid); });
        inPart.push_back({*it, wholeNow});
        it->studyInstanceUIDs = still;
      }
      stays << *it;
      whyStays << v.why;
      for (const QString& uid : std::as_const(still)) kept->insert(uid);
    }
    if (anyMarkWent()) db.markIncompleteStudies();
  }

  // The journals changed as the verdicts say, and the log told (without the lock).
  void record() const {
    const auto named = [](const DicomInterruptedImport& cut) {
      return QStringLiteral("the import of %1 %2 %3")
          .arg(cut.sources.join(QStringLiteral(", ")),
               cut.filesNotStored ? QStringLiteral("left with files not stored on")
                                  : QStringLiteral("cut short on"),
               cut.started.toString(Qt::ISODate));
    };
    for (const DicomInterruptedImport& cut : settled) {
      n2::logLine(QStringLiteral("--- %1 was run again to its end").arg(named(cut)));
      ImportJournal::remove(cut);
    }
    for (const auto& [cut, whole] : inPart) ImportJournal::studiesWhole(cut, whole);
    for (qsizetype i = 0; i < stays.size(); ++i) {
      const DicomInterruptedImport& cut = stays[i];
      n2::logLine(QStringLiteral("***** %1 was run again; still marked incomplete: %2 (%3): %4")
                      .arg(named(cut), counted(cut.studyInstanceUIDs.size(), "study", "studies"),
                           whyStays[i].join(QStringLiteral("; ")),
                           cut.studyInstanceUIDs.join(QStringLiteral(", "))));
    }
  }

  bool anyMarkWent() const { return !settled.isEmpty() || !inPart.isEmpty(); }

  DicomDatabase& db;
  const std::vector<ImportFile>& files;
  const ImportLosses& losses;
  const QSet<QString>& lacking;
  QList<DicomInterruptedImport> again;  // the cut imports run again
  std::vector<QString> found;           // the clean paths of `files`, in their order
  QSet<quint64> contents;               // what `files` held (ImportJournal::contentOf)
  std::vector<Verdict> verdicts;        // of `again`, in its order
  // What the verdicts did: the cut imports that mark nothing more, those with studies now whole
  // (and which), and those still marking studies (and why).
  QList<DicomInterruptedImport> settled, stays;
  QList<std::pair<DicomInterruptedImport, QStringList>> inPart;
  QList<QStringList> whyStays;
};

bool DicomDatabase::settleInterruptedImports(const QStringList& sources,
                                             const std::vector<ImportFile>& files,
                                             const ImportLosses& losses,
                                             const QSet<QString>& lacking, QSet<QString>* kept) {
  Settling settling(*this, files, losses, lacking);
  if (!settling.findImportedAgain(sources)) return false;
  settling.judge();
  settling.checkInstances();
  settling.apply(kept);
  settling.record();
  return settling.anyMarkWent();
}
