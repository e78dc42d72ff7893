#pragma once
// Reading the images of DICOM files into one store of values (PixelStore): the series of a 2D
// viewer, its files read on several threads, or the frames of one file (DCMPix::loadFile).
// Monochrome images get room in the store as they are read; an image whose values the store's
// type cannot hold gets a store of its own until `finish` puts every image into one.

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "PixelStore.h"
#include "host/DicomImageIdentity.h"

class DCMPix;

namespace hostmodules {
struct PixelFrame;
struct PixelRoom;
}  // namespace hostmodules

class SeriesReader {
 public:
  // A reader of about `files` files: the room first taken is the first image's times the files
  // (committed only as written). Images that would take the values held beyond `memoryLimit`
  // bytes are refused (tooLarge).
  explicit SeriesReader(int files, qint64 memoryLimit = PixelStore::memoryLimit());
  ~SeriesReader();

  // Reads every frame of the file at `path`; false with `why` ("<path>: <reason>") when it cannot,
  // and `readerFault` set when the reading could not be done rather than the file refused (a
  // module it needs cannot be loaded, no memory for its values): the file may well be whole.
  // A file of a database series stored as `stored` must be a regular file at `path` (a link in its
  // place is not followed, as the database follows none) that holds that image: anything else is
  // refused as a file that cannot be read, never shown in its series. Any thread, several at once.
  bool readFile(const QString& path, QString* why, const DicomImageIdentity* stored = nullptr,
                bool* readerFault = nullptr);

  // Reads `paths` on this thread and the host's worker threads (at most `threads` in all);
  // `progress` is called with the number of files done after each (on the reading threads). Stops
  // early once `cancelled` is set or the series is too large. Files that cannot be read are
  // logged and listed (problems()). `stored`, when not empty, holds what each path was stored as.
  void readFiles(const QStringList& paths, const std::function<void(int)>& progress = {},
                 const std::atomic<bool>* cancelled = nullptr, int threads = kReadingThreads,
                 const std::vector<DicomImageIdentity>& stored = {});
  static constexpr int kReadingThreads = 3;

  // Whether the images would need more memory than the limit, and the sentence that says so
  // with the size.
  bool tooLarge() const;
  QString tooLargeMessage() const;
  // The files that could not be read, one line each ("<path>: <reason>"), by path.
  QStringList problems() const;
  // The same as the user is told them: the files of one folder refused for one reason said once,
  // with their count and the folder ("12 files of folder /a/CT: <reason>"); a file alone as in
  // problems().
  QStringList problemsByFolder() const;

  // A file that could not be read, and why (without its path).
  struct Problem {
    QString path;
    QString why;
    bool readerFault = false;  // the reading could not be done (readFile), the file not refused
  };
  static QStringList byFolder(QList<Problem> problems);
  // The files refused for what they hold or are, by path: those of problems() the reading of
  // which could be done. Only these say anything of the files themselves.
  QList<Problem> refusedFiles() const;

  // Puts the values of every monochrome image into one store (when some were read into a store of
  // their own, or a refused file left room taken in it) and gives back the room not taken.
  void finish();
  // The images read, file by file in the order they were read, each file's frames in order.
  std::vector<std::unique_ptr<DCMPix>> takeImages();

  // Whether an image's values lie in a store (every monochrome image read): a copy of the image
  // then shares them and costs no memory. A colour image holds its values itself.
  static bool valuesInStore(const DCMPix& image);

 private:
  // The room of the file read (readFile): what `roomFor` gets as its context.
  struct FileRoom {
    SeriesReader* reader;
    bool noMemory = false;  // room was refused for want of memory
  };
  static hostmodules::PixelRoom roomFor(void* context, const hostmodules::PixelFrame& frame,
                                        DCMPixSampleType needed, QString* why);
  hostmodules::PixelRoom room(const hostmodules::PixelFrame& frame, DCMPixSampleType needed,
                              QString* why, bool* noMemory);
  void refuse(qint64 neededBytes);
  // Puts the images of the one store (`stored`) one after the other from its start: the room
  // taken by the first frames of a file refused at a later one goes back, so that the store
  // holds the series alone (its volume then uses it in place).
  void closeGaps(std::vector<DCMPix*>& stored);

  const int m_files;
  const qint64 m_limit;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<PixelStore>> m_stores;  // [0]: the series' store
  std::vector<std::unique_ptr<DCMPix>> m_images;
  QList<Problem> m_problems;
  qint64 m_held = 0;
  qint64 m_imageBytes = 0;  // of the first image, for the size of the series
  int m_imagesPerFile = 1;
  std::atomic<bool> m_tooLarge{false};
  QString m_tooLargeMessage;
};

// For each item of `wanted`, its position in `offered` (the last one where it is there twice), -1
// where it is not there: a hash of `offered`, then one look-up an item, so that the cost grows with
// the number of items and never with the product of the two numbers.
template <class Items, class Hash = std::hash<typename Items::value_type>>
std::vector<qsizetype> positionsIn(const Items& wanted, const Items& offered) {
  std::unordered_map<typename Items::value_type, qsizetype, Hash> at;
  at.reserve(size_t(offered.size()));
  for (qsizetype i = 0; i < qsizetype(offered.size()); ++i) at[offered[i]] = i;
  std::vector<qsizetype> positions;
  positions.reserve(size_t(wanted.size()));
  for (const auto& item : wanted) {
    const auto found = at.find(item);
    positions.push_back(found == at.end() ? -1 : found->second);
  }
  return positions;
}

// The images' files (absolute paths, as the reader names them) among `paths`, each made absolute.
std::vector<qsizetype> positionsOfFiles(const QStringList& files, const QStringList& paths);
