/*
 * Reads the files of a series on several threads into shared PixelStores and turns each of their
 * frames into a DCMPix. The DICOM module asks for each frame's room through roomFor and room,
 * under m_mutex: the first frame sizes one store for the whole series within the memory limit, a
 * frame whose type that store cannot hold gets a store of its own, and a cookie records store and
 * offset so that readFile can tie each image to its values. Going over the limit sets m_tooLarge,
 * after which every request is refused and readFiles reads no more files. finish must run after
 * reading and before takeImages: it packs a single store or merges several into one.
 */
#include "SeriesReading.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>

#include "DicomModules.h"
#include "HostWorkers.h"
#include "foundation/FileManagerExtensions.h"
#include "foundation/Log.h"
#include "host/DCMPix.h"

namespace {

// Store 2 at offset 5 gives the cookie (2 << 40) | 5; readFile splits it back with the shift and
// the mask.
constexpr int kStoreShift = 40;  // a room's cookie: the store's index above, the offset below
constexpr quint64 kOffsetMask = (quint64(1) << kStoreShift) - 1;

// The type that holds the values of every type in `types`.
DCMPixSampleType holding(const std::vector<DCMPixSampleType>& types) {
  // Starts from the first type and widens as needed; `types` must not be empty, and a pair neither
  // type can hold ends the search at once.
  DCMPixSampleType wide = types.front();
  for (DCMPixSampleType t : types) {
    if (sampleTypeHolds(wide, t)) continue;
    if (sampleTypeHolds(t, wide))
      wide = t;
    else
      return DCMPixSampleType::Float32;  // signed and unsigned 16 bits
  }
  return wide;
}

}  // namespace

SeriesReader::SeriesReader(int files, qint64 memoryLimit)
    : m_files(std::max(1, files)), m_limit(memoryLimit) {}

SeriesReader::~SeriesReader() = default;

hostmodules::PixelRoom SeriesReader::roomFor(void* context, const hostmodules::PixelFrame& frame,
                                             DCMPixSampleType needed, QString* why) {
  auto* file = static_cast<FileRoom*>(context);
  // The context is the FileRoom that readFile put in the sink, so a lack of memory is reported to
  // that file.
  return file->reader->room(frame, needed, why, &file->noMemory);
}

void SeriesReader::refuse(qint64 neededBytes) {
  // Once set, this is never cleared, and every later room request fails with the same message.
  m_tooLarge = true;
  // The series' size from its first image and the number of files: the files may hold more
  // than was read before the limit was met.
  const qint64 expected =
      std::max(neededBytes, m_imageBytes * qint64(m_imagesPerFile) * qint64(m_files));
  m_tooLargeMessage =
      QStringLiteral(
          "The series needs about %1 of memory, more than a viewer may take (%2); it is not "
          "opened.")
          .arg(PixelStore::describeSize(expected), PixelStore::describeSize(m_limit));
}

hostmodules::PixelRoom SeriesReader::room(const hostmodules::PixelFrame& frame,
                                          DCMPixSampleType needed, QString* why, bool* noMemory) {
  const size_t count = size_t(frame.width) * size_t(frame.height);
  std::lock_guard lock(m_mutex);
  // After a refusal, no frame gets room.
  if (m_tooLarge) {
    *why = m_tooLargeMessage;
    return {};
  }
  if (m_stores.empty()) {
    // Room for the whole series if its files are all like this one, within the limit.
    m_imageBytes = qint64(count * bytesPerSample(needed));
    m_imagesPerFile = std::max(1, frame.frames);
    const size_t expected = count * size_t(m_imagesPerFile) * size_t(m_files);
    // `fits` is how many values of this type the limit allows; the store gets the smaller of that
    // and the expected count, but never less than this frame.
    const size_t fits = size_t(std::max<qint64>(0, m_limit)) / bytesPerSample(needed);
    // make can return null; the first store is then missing, and each frame gets a store of its
    // own below.
    m_stores.push_back(PixelStore::make(needed, std::max(count, std::min(expected, fits))));
  }
  size_t index = 0;
  PixelStore* store = m_stores.front().get();
  size_t offset = PixelStore::npos;
  if (store && sampleTypeHolds(store->type(), needed)) {
    // Bytes are counted in the store's type, so a 1-byte image in a 2-byte store counts 2 bytes a
    // value.
    if (m_held + qint64(count * bytesPerSample(store->type())) > m_limit) {
      refuse(m_held + qint64(count * bytesPerSample(store->type())));
      *why = m_tooLargeMessage;
      return {};
    }
    // take gives npos when the store is full, which also leads to a store of its own.
    offset = store->take(count);
  }
  if (offset == PixelStore::npos) {
    // Not like the series' first image: a store of its own.
    if (m_held + qint64(count * bytesPerSample(needed)) > m_limit) {
      refuse(m_held + qint64(count * bytesPerSample(needed)));
      *why = m_tooLargeMessage;
      return {};
    }
    std::shared_ptr<PixelStore> own = PixelStore::make(needed, count);
    // Missing address space is no refusal for size: only this frame fails, and noMemory marks it
    // as the reader's failure.
    if (!own) {
      *why = QStringLiteral("no memory for the image's values");
      *noMemory = true;
      return {};
    }
    offset = own->take(count);
    // The new store's index goes into the cookie.
    index = m_stores.size();
    m_stores.push_back(std::move(own));
    store = m_stores.back().get();
  }
  // Room is counted as soon as it is given, even for files rejected later; it goes back only in
  // finish.
  m_held += qint64(count * bytesPerSample(store->type()));
  return {store->at(offset), store->type(), (quint64(index) << kStoreShift) | offset};
}

bool SeriesReader::readFile(const QString& path, QString* why, const DicomImageIdentity* stored,
                            bool* readerFault) {
  bool ownFault = false;
  // The caller may pass no readerFault flag.
  if (!readerFault) readerFault = &ownFault;
  *readerFault = false;
  QString moduleError;
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&moduleError);
  // Without the DICOM module, every file fails as the reader's failure.
  if (!dicom) {
    *why = path + QStringLiteral(": ") + moduleError;
    *readerFault = true;
    return false;
  }
  if (stored) {
    // When an identity is known, a path that is no regular file fails at once, and not as the
    // reader's failure.
    if (const QString none = n2::fm::whyNoRegularFile(path, false); !none.isEmpty()) {
      *why = path + QStringLiteral(": ") + none;
      return false;
    }
  }
  FileRoom fileRoom{this};
  const hostmodules::PixelSink sink{&fileRoom, &SeriesReader::roomFor};
  std::vector<hostmodules::PixelFrame> frames = dicom->loadPixels(path, sink, why, readerFault);
  if (frames.empty()) {
    *readerFault = *readerFault || fileRoom.noMemory;
    return false;
  }
  if (stored) {
    // Its frames' room in the store goes back when the reading ends (finish).
    const hostmodules::PixelFrame& f = frames.front();
    const QString other = stored->otherImage(
        {f.patientID, f.studyInstanceUID, f.seriesInstanceUID, f.sopInstanceUID});
    // A non-empty answer rejects the file: its frames already took room in the store.
    if (!other.isEmpty()) {
      *why = path + QStringLiteral(": ") + other;
      return false;
    }
  }
  std::vector<std::unique_ptr<DCMPix>> images;
  images.reserve(frames.size());
  // The stores are read under the lock, since a room request on another thread may add a store
  // meanwhile.
  std::lock_guard lock(m_mutex);
  for (hostmodules::PixelFrame& f : frames) {
    std::unique_ptr<DCMPix> pix(new DCMPix);
    pix->m_srcFile = std::move(f.srcFile);
    pix->m_frame = f.frame;
    pix->m_width = f.width;
    pix->m_height = f.height;
    pix->m_rgb = f.rgb;
    pix->m_inverted = f.inverted;
    pix->m_spacingX = f.spacingX;
    pix->m_spacingY = f.spacingY;
    pix->m_sliceLocation = f.sliceLocation;
    pix->m_sliceThickness = f.sliceThickness;
    pix->m_origin = f.origin;
    pix->m_orientation = f.orientation;
    pix->m_hasOrientation = f.hasOrientation;
    pix->m_instanceNumber = f.instanceNumber;
    pix->m_sopInstanceUID = std::move(f.sopInstanceUID);
    pix->m_seriesInstanceUID = std::move(f.seriesInstanceUID);
    pix->m_studyInstanceUID = std::move(f.studyInstanceUID);
    pix->m_patientName = std::move(f.patientName);
    pix->m_seriesDescription = std::move(f.seriesDescription);
    pix->m_modality = std::move(f.modality);
    pix->m_bodyPartExamined = std::move(f.bodyPartExamined);
    // RGB frames keep their own values; other frames point into a store through the cookie.
    if (f.rgb) {
      pix->m_values = std::move(f.values);
      pix->m_rgbImage = std::move(f.rgbImage);
    } else {
      pix->m_store = m_stores[size_t(f.room.cookie >> kStoreShift)];
      pix->m_offset = size_t(f.room.cookie & kOffsetMask);
    }
    pix->m_min = f.min;
    pix->m_max = f.max;
    // The saved and the current window start out equal.
    pix->m_savedWL = pix->m_wl = f.windowCenter;
    pix->m_savedWW = pix->m_ww = f.windowWidth;
    pix->m_exactWindow = f.exactWindow;
    pix->m_voiFunction = f.voiFunction;
    pix->m_voiLut = std::move(f.voiLut);
    images.push_back(std::move(pix));
  }
  for (auto& pix : images) m_images.push_back(std::move(pix));
  return true;
}

void SeriesReader::readFiles(const QStringList& paths, const std::function<void(int)>& progress,
                             const std::atomic<bool>* cancelled, int threads,
                             const std::vector<DicomImageIdentity>& stored) {
  std::atomic<int> done{0};
  hostworkers::parallelFor(
      size_t(paths.size()), 1,
      [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
          // Skipped files are still counted, so progress reaches the number of paths even when
          // reading is cancelled or refused.
          if (!(cancelled && cancelled->load()) && !m_tooLarge) {
            QString why;
            bool readerFault = false;
            const QString& path = paths[qsizetype(i)];
            // Once the series is refused, failures are not listed: the refusal message speaks for
            // them.
            if (!readFile(path, &why, i < stored.size() ? &stored[i] : nullptr, &readerFault) &&
                !m_tooLarge) {
              n2::logLine(QStringLiteral("***** image skipped: ") + why);
              const QString named = path + QStringLiteral(": ");
              std::lock_guard lock(m_mutex);
              // The "path: " prefix readFile puts on its messages is removed, so a problem states
              // its path only once.
              m_problems.append(
                  {path, why.startsWith(named) ? why.mid(named.size()) : why, readerFault});
            }
          }
          const int n = ++done;
          if (progress) progress(n);
        }
      },
      threads);
}

bool SeriesReader::tooLarge() const {
  return m_tooLarge;
}

QString SeriesReader::tooLargeMessage() const {
  std::lock_guard lock(m_mutex);
  return m_tooLargeMessage;
}

namespace {

void sortByPath(QList<SeriesReader::Problem>& problems) {
  // Stable, so the problems of one path keep the order they were recorded in.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const auto& a, const auto& b) { return a.path < b.path; });
}

}  // namespace

QStringList SeriesReader::problems() const {
  QList<Problem> problems;
  {
    std::lock_guard lock(m_mutex);
    problems = m_problems;
  }
  sortByPath(problems);
  QStringList lines;
  for (const Problem& p : problems) lines << p.path + QStringLiteral(": ") + p.why;
  return lines;
}

QStringList SeriesReader::problemsByFolder() const {
  std::lock_guard lock(m_mutex);
  return byFolder(m_problems);
}

QStringList SeriesReader::byFolder(QList<Problem> problems) {
  sortByPath(problems);
  // The files of each folder and reason, the groups in the order of their first file.
  QList<std::pair<QString, QString>> groups;
  QHash<std::pair<QString, QString>, QList<qsizetype>> members;
  for (qsizetype i = 0; i < problems.size(); ++i) {
    // Files are grouped by their folder together with the reason.
    const std::pair<QString, QString> group{QFileInfo(problems[i].path).path(), problems[i].why};
    QList<qsizetype>& files = members[group];
    if (files.isEmpty()) groups << group;
    files << i;
  }
  QStringList lines;
  for (const auto& group : groups) {
    const QList<qsizetype>& files = members.value(group);
    // One file gives "path: reason"; three files of /d with one reason give "3 files of folder /d:
    // reason".
    if (files.size() == 1) {
      lines << problems[files.front()].path + QStringLiteral(": ") + group.second;
      continue;
    }
    lines << QStringLiteral("%1 files of folder %2: %3")
                 .arg(QString::number(files.size()), group.first, group.second);
  }
  return lines;
}

QList<SeriesReader::Problem> SeriesReader::refusedFiles() const {
  QList<Problem> refused;
  {
    std::lock_guard lock(m_mutex);
    // Only files that were themselves rejected, not failures of the reader.
    for (const Problem& p : m_problems)
      if (!p.readerFault) refused << p;
  }
  sortByPath(refused);
  return refused;
}

void SeriesReader::finish() {
  std::lock_guard lock(m_mutex);
  std::vector<DCMPix*> stored;
  std::vector<DCMPixSampleType> types;
  const PixelStore* one = nullptr;
  bool several = false;
  size_t total = 0;
  for (const auto& pix : m_images) {
    if (!pix->stored()) continue;
    stored.push_back(pix.get());
    types.push_back(pix->m_store->type());
    total += size_t(pix->m_width) * size_t(pix->m_height);
    // `several` becomes true once two stored images lie in different stores.
    several = several || (one && one != pix->m_store.get());
    one = pix->m_store.get();
  }
  if (!several) {
    // More values taken than the kept images hold means rejected files left holes; closeGaps packs
    // the images together.
    if (one && one->size() > total) closeGaps(stored);
    // Gives back the part of the first store that was never taken.
    if (!m_stores.empty() && m_stores.front()) m_stores.front()->trim();
    return;
  }
  // Images of several stores: one store of a type that holds them all, in the order read.
  std::shared_ptr<PixelStore> all = PixelStore::make(holding(types), total);
  if (!all) {
    N2LogError(QStringLiteral("The images of a series stay apart: no memory to put them "
                              "together (%1)")
                   .arg(PixelStore::describeSize(qint64(total * 4))));
    // If that memory cannot be had, the images stay in their own stores.
    return;
  }
  for (DCMPix* pix : stored) {
    const size_t n = size_t(pix->m_width) * size_t(pix->m_height);
    // The store was made for exactly `total` values, so take never runs out here.
    const size_t offset = all->take(n);
    void* target = all->at(offset);
    const DCMPixSampleType type = all->type();
    // Each value is converted to the merged type by a cast.
    withSamples(pix->m_store->type(), pix->m_store->at(pix->m_offset), [&](const auto* from) {
      for (size_t i = 0; i < n; ++i) {
        switch (type) {
          case DCMPixSampleType::UInt8:
            static_cast<std::uint8_t*>(target)[i] = std::uint8_t(from[i]);
            break;
          case DCMPixSampleType::Int16:
            static_cast<std::int16_t*>(target)[i] = std::int16_t(from[i]);
            break;
          case DCMPixSampleType::UInt16:
            static_cast<std::uint16_t*>(target)[i] = std::uint16_t(from[i]);
            break;
          case DCMPixSampleType::Float32:
            static_cast<float*>(target)[i] = float(from[i]);
            break;
        }
      }
    });
    pix->m_store = all;
    pix->m_offset = offset;
  }
  // The old stores are dropped here and stay alive only while some other owner still shares them.
  m_stores.assign(1, all);
  m_held = all->bytes();
}

void SeriesReader::closeGaps(std::vector<DCMPix*>& stored) {
  // Each image moves down next to the one before it: never onto values not yet moved.
  std::sort(stored.begin(), stored.end(),
            [](const DCMPix* a, const DCMPix* b) { return a->m_offset < b->m_offset; });
  // The reader's own store, which nothing else reads yet.
  PixelStore& store = const_cast<PixelStore&>(*stored.front()->m_store);
  // The images are packed in order of their offset.
  const size_t bytes = bytesPerSample(store.type());
  size_t next = 0;
  for (DCMPix* pix : stored) {
    const size_t n = size_t(pix->m_width) * size_t(pix->m_height);
    // memmove, since an image moving down can overlap its old place: 100 values moving from 60 to
    // 0 do.
    if (pix->m_offset != next) std::memmove(store.at(next), store.at(pix->m_offset), n * bytes);
    pix->m_offset = next;
    next += n;
  }
  // This only lowers the taken count; trim in finish then gives back the pages.
  store.shrink(next);
  m_held = store.bytes();
}

std::vector<std::unique_ptr<DCMPix>> SeriesReader::takeImages() {
  std::lock_guard lock(m_mutex);
  // The images move out to the caller and no longer stay with the reader.
  return std::move(m_images);
}

std::vector<qsizetype> positionsOfFiles(const QStringList& files, const QStringList& paths) {
  QStringList absolute;
  absolute.reserve(paths.size());
  // Paths are made absolute before they are looked up among `files`.
  for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
  return positionsIn(files, absolute);
}

bool SeriesReader::valuesInStore(const DCMPix& image) {
  return image.stored();
}
