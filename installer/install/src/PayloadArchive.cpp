#include "install/PayloadArchive.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install/BundleLinks.h"

namespace quillon {
namespace {

using Status = UnpackResult::Status;

struct ReaderDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;
using Writer = std::unique_ptr<struct archive, WriterDeleter>;

QString archiveError(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// The parts of an entry name, or an empty list when the name is not acceptable.
QStringList entryParts(const QString& name, QString* why) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) {
    *why = QStringLiteral("absolute or empty name");
    return {};
  }
  QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& p : parts) {
    if (p == QLatin1String(".") || p == QLatin1String("..")) {
      *why = QStringLiteral("a name with \".\" or \"..\"");
      return {};
    }
  }
  if (parts.isEmpty() || parts.first() != QLatin1String(kBundleName.data(), kBundleName.size())) {
    *why = QStringLiteral("outside \"Corvia Prime.app\"");
    return {};
  }
  return parts;
}

// A first look at a link before it is written: relative, and not climbing out of the bundle by
// its own ".." parts. The full judgement, through other links, comes after unpacking.
bool linkTargetLooksInside(const QStringList& linkParts, const QString& target) {
  if (target.isEmpty() || target.startsWith(QLatin1Char('/'))) return false;
  qsizetype depth = linkParts.size() - 2;  // folders between the bundle and the link
  for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (p == QLatin1String("..")) {
      if (--depth < 0) return false;
    } else if (p != QLatin1String(".")) {
      ++depth;
    }
  }
  return true;
}

QString entryText(const char* utf8, const char* native) {
  if (utf8) return QString::fromUtf8(utf8);
  if (native) return QFile::decodeName(native);
  return QString();
}

UnpackResult fail(UnpackResult r, Status status, const QString& message) {
  r.status = status;
  r.message = message;
  return r;
}

UnpackResult unpack(struct archive* reader, const QString& destination,
                    const UnpackLimits& limits) {
  UnpackResult r;
  // Written by absolute names: the folder's own path must hold no link, since the writer
  // refuses any link on the way.
  const QString base = QFileInfo(destination).canonicalFilePath();
  if (base.isEmpty() || !QFileInfo(base).isDir())
    return fail(r, Status::WriteFailed, QStringLiteral("The unpacking folder is missing."));

  Writer writer(archive_write_disk_new());
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                        ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);

  QSet<QString> written;         // every entry's name
  QSet<QString> impliedFolders;  // every folder above an entry
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(reader, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN)
      return fail(r, Status::Unreadable,
                  QStringLiteral("Damaged archive: ") + archiveError(reader));
    if (++r.entries > limits.maxEntries)
      return fail(r, Status::Rejected, QStringLiteral("The archive holds too many entries."));

    const QString name =
        entryText(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
    QString why;
    const QStringList parts = entryParts(name, &why);
    if (parts.isEmpty())
      return fail(r, Status::Rejected, QStringLiteral("\"%1\": %2.").arg(name, why));
    const QString relative = parts.join(QLatin1Char('/'));
    auto reject = [&](const QString& reason) {
      return fail(r, Status::Rejected, QStringLiteral("\"%1\": %2.").arg(relative, reason));
    };

    const mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) || archive_entry_hardlink_utf8(entry))
      return reject(QStringLiteral("hard link"));
    if (type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK)
      return reject(QStringLiteral("not a file, a folder or a link"));
    if (parts.size() == 1 && type != AE_IFDIR) return reject(QStringLiteral("not a folder"));
    if (written.contains(relative)) return reject(QStringLiteral("named twice"));
    if (type != AE_IFDIR && impliedFolders.contains(relative))
      return reject(QStringLiteral("both a folder and a file"));
    written.insert(relative);
    for (qsizetype i = 1; i < parts.size(); ++i)
      impliedFolders.insert(QStringList(parts.mid(0, i)).join(QLatin1Char('/')));

    mode_t perm = 0644;
    if (type == AE_IFDIR || type == AE_IFLNK) perm = 0755;
    if (type == AE_IFREG && (archive_entry_perm(entry) & 0111) != 0) perm = 0755;
    if (type == AE_IFLNK) {
      const QString target =
          entryText(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
      if (!linkTargetLooksInside(parts, target))
        return reject(QStringLiteral("a link that points outside the bundle"));
    }
    if (type == AE_IFREG && archive_entry_size_is_set(entry) &&
        std::uint64_t(archive_entry_size(entry)) > limits.maxBytes - r.bytes)
      return fail(r, Status::Rejected, QStringLiteral("The archive is too large."));

    // What reaches the disk: the checked name under the folder, the reduced mode, nothing of
    // the archive's owners, times or extended attributes.
    archive_entry_set_perm(entry, perm);
    archive_entry_copy_pathname(entry,
                                QFile::encodeName(base + QLatin1Char('/') + relative).constData());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
      return reject(archiveError(writer.get()));

    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int got = archive_read_data_block(reader, &block, &size, &offset);
        if (got == ARCHIVE_EOF) break;
        if (got < ARCHIVE_WARN)
          return fail(r, Status::Unreadable,
                      QStringLiteral("\"%1\": %2").arg(relative, archiveError(reader)));
        if (size > limits.maxBytes - r.bytes)
          return fail(r, Status::Rejected, QStringLiteral("The archive is too large."));
        r.bytes += size;
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
          return fail(r, Status::WriteFailed,
                      QStringLiteral("\"%1\": %2").arg(relative, archiveError(writer.get())));
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
      return fail(r, Status::WriteFailed,
                  QStringLiteral("\"%1\": %2").arg(relative, archiveError(writer.get())));
  }
  if (archive_write_close(writer.get()) < ARCHIVE_WARN)
    return fail(r, Status::WriteFailed, archiveError(writer.get()));

  const QByteArray bundlePath = QFile::encodeName(
      base + QLatin1Char('/') + QLatin1String(kBundleName.data(), kBundleName.size()));
  const int bundle =
      ::open(bundlePath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (bundle < 0)
    return fail(r, Status::MissingBundle,
                QStringLiteral("The archive does not hold \"Corvia Prime.app\"."));
  std::string linkWhy;
  const bool linksInside = links::allLinksStayInside(bundle, bundle, std::string(), &linkWhy);
  ::close(bundle);
  if (!linksInside)
    return fail(r, Status::Rejected,
                QStringLiteral("Corvia Prime.app/%1.").arg(QString::fromStdString(linkWhy)));
  r.status = Status::Ok;
  return r;
}

Reader newReader() {
  Reader reader(archive_read_new());
  archive_read_support_format_zip(reader.get());
  return reader;
}

}  // namespace

UnpackResult unpackPayload(const QString& archivePath, const QString& destination,
                           const UnpackLimits& limits) {
  Reader reader = newReader();
  if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(),
                                 64 * 1024) != ARCHIVE_OK) {
    UnpackResult r;
    return fail(r, Status::Unreadable,
                QStringLiteral("Cannot read %1: %2").arg(archivePath, archiveError(reader.get())));
  }
  return unpack(reader.get(), destination, limits);
}

UnpackResult unpackPayload(const void* data, std::size_t size, const QString& destination,
                           const UnpackLimits& limits) {
  Reader reader = newReader();
  if (archive_read_open_memory(reader.get(), data, size) != ARCHIVE_OK) {
    UnpackResult r;
    return fail(r, Status::Unreadable,
                QStringLiteral("Damaged archive: ") + archiveError(reader.get()));
  }
  return unpack(reader.get(), destination, limits);
}

}  // namespace quillon
