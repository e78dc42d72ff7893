/*
 * Restores a finding from its dictionary form, lets the window change it, and writes it back.
 * fromDictionary checks each stored picture through decodeStoredPicture and each value through
 * isAcceptableParameter; what fails goes into the m_unread members, while every picture stored as
 * data keeps its bytes in m_compressedImages. The setters lower-case the name and clear the kept
 * bytes and unread entries of that name. dictionaryRepresentation therefore writes back stored
 * bytes and unread entries only where nothing of that name was set since, and it encodes any other
 * picture through JPEGData at every call.
 */
#include "TAVISRFinding.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cfloat>

#include "TAVIFindingTable.h"
#include "foundation/Log.h"
#include "host/CorviaPlugin.h"
#include "kit/SavedState.h"
#include "kit/Strings.h"

namespace tavi {

namespace {

// The picture in `bytes`, or nullopt with the reason. The header is read first, so bytes that
// announce a picture too large are never decoded.
std::optional<QImage> decodeStoredPicture(const QByteArray& bytes, QString* why) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // An invalid or empty size means the reader recognised no picture, or one without pixels, so
  // nothing further is tried.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    *why = QStringLiteral("not a picture (%1)").arg(reader.errorString());
    return std::nullopt;
  }
  const int limit = TAVISRFinding::kMaximumStoredPictureSide;
  if (size.width() > limit || size.height() > limit) {
    *why = QStringLiteral("a picture of %1 x %2 pixels is over %3 pixels a side")
               .arg(size.width())
               .arg(size.height())
               .arg(limit);
    return std::nullopt;
  }
  QImage image = reader.read();
  if (image.isNull()) {
    *why = QStringLiteral("the picture does not decode (%1)").arg(reader.errorString());
    return std::nullopt;
  }
  // The decoded size is checked apart from the announced one, so a picture that decodes larger
  // than its header said is still refused.
  if (image.width() > limit || image.height() > limit) {
    *why = QStringLiteral("the decoded picture is over %1 pixels a side").arg(limit);
    return std::nullopt;
  }
  return image;
}

// Whether `value` may be kept under `name`; `why` says why not.
bool isAcceptableParameter(const QString& name, const QVariant& value, QString* why) {
  const std::optional<TAVIValueKind> kind = TAVIFindingTable::parameterKind(name);
  // Comparing the optional with Text is false for an unknown name, so only names parameterKind
  // knows reach the first two tests.
  if (kind == TAVIValueKind::Text) return kit::storedText(value, why).has_value();
  if (kind) return kit::storedNumber(value, -FLT_MAX, FLT_MAX, false, why).has_value();
  // A name the window never writes: a number or a text, as the dictionary form allows.
  if (value.typeId() == QMetaType::QString) return true;
  return kit::storedNumber(value, -FLT_MAX, FLT_MAX, false, why).has_value();
}

}  // namespace

TAVISRFinding TAVISRFinding::fromDictionary(const QVariantMap& dictionary, RestoreReport* report) {
  RestoreReport local;
  // Without a caller's report the checks still run; their lines go into a local report that is
  // thrown away.
  RestoreReport& r = report ? *report : local;
  auto drop = [&](const QString& what) {
    r.problems << what;
    ++r.dropped;
  };

  TAVISRFinding finding;
  const QVariant images = dictionary.value(QStringLiteral("images"));
  // An absent "images" is an invalid QVariant whose toMap() is empty, so a missing key gives no
  // pictures and no problem.
  if (images.isValid() && images.typeId() != QMetaType::QVariantMap) {
    drop(QStringLiteral("\"images\" is %1, not a dictionary").arg(kit::storedValueText(images)));
    finding.m_unreadImagesValue = images;
  } else {
    const QVariantMap stored = images.toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
      if (it.value().typeId() != QMetaType::QByteArray) {
        drop(QStringLiteral("picture \"%1\" is %2, not data")
                 .arg(it.key(), kit::storedValueText(it.value())));
        finding.m_unreadImages.insert(it.key(), it.value());
        continue;
      }
      const QByteArray bytes = it.value().toByteArray();
      QString why;
      // A picture that does not decode is not counted in dropped: it stays under its name as the
      // placeholder, marked unreadable.
      if (std::optional<QImage> image = decodeStoredPicture(bytes, &why)) {
        finding.m_images.insert(it.key(), *image);
      } else {
        r.problems << QStringLiteral("picture \"%1\" cannot be shown and is kept as stored: %2")
                          .arg(it.key(), why);
        finding.m_images.insert(it.key(), unreadablePicturePlaceholder());
        finding.m_unreadable << it.key();
      }
      // Readable and unreadable pictures alike keep their bytes, so an unchanged finding is
      // written back without re-encoding.
      finding.m_compressedImages.insert(it.key(), bytes);
    }
  }

  const QVariant parameters = dictionary.value(QStringLiteral("parameters"));
  if (parameters.isValid() && parameters.typeId() != QMetaType::QVariantMap) {
    drop(QStringLiteral("\"parameters\" is %1, not a dictionary")
             .arg(kit::storedValueText(parameters)));
    finding.m_unreadParametersValue = parameters;
  } else {
    const QVariantMap stored = parameters.toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
      QString why;
      if (isAcceptableParameter(it.key(), it.value(), &why)) {
        finding.m_parameters.insert(it.key(), it.value());
      } else {
        drop(QStringLiteral("value \"%1\": %2").arg(it.key(), why));
        finding.m_unreadParameters.insert(it.key(), it.value());
      }
    }
  }
  return finding;
}

void TAVISRFinding::setImage(const QImage& image, const QString& name) {
  if (name.isEmpty()) return;
  // Only storing lower-cases: setImage(image, "Image-Left") stores "image-left", and
  // imageWithName("Image-Left") then finds nothing.
  const QString key = name.toLower();
  if (image.isNull())
    m_images.remove(key);
  else
    m_images.insert(key, image);
  // Dropping the kept bytes makes the next dictionary form encode the new picture; clearing the
  // unreadable mark and unread entry stops old stored data being written over it.
  m_compressedImages.remove(key);
  m_unreadable.removeAll(key);
  m_unreadImages.remove(key);
}

void TAVISRFinding::setParameterObject(const QVariant& value, const QString& name) {
  if (name.isEmpty()) return;
  const QString key = name.toLower();
  if (value.isValid())
    m_parameters.insert(key, value);
  else
    m_parameters.remove(key);
  m_unreadParameters.remove(key);
  // Setting or removing a value ends its stored-elsewhere state, so from then on it is written in
  // the dictionary form.
  m_storedElsewhere.removeAll(key);
}

void TAVISRFinding::setParameterStoredElsewhere(const QVariant& value, const QString& name) {
  // Unlike setParameterObject, an invalid value is ignored instead of removing the entry, and
  // m_unreadParameters is left untouched.
  if (name.isEmpty() || !value.isValid()) return;
  const QString key = name.toLower();
  // What the restore could not read under that name stays, to be written back.
  m_parameters.insert(key, value);
  // The check keeps each name once when the same value is held again.
  if (!m_storedElsewhere.contains(key)) m_storedElsewhere.append(key);
}

std::optional<float> TAVISRFinding::numberWithName(const QString& name) const {
  QString why;
  const std::optional<double> number =
      kit::storedNumber(m_parameters.value(name), -FLT_MAX, FLT_MAX, false, &why);
  if (!number) return std::nullopt;
  return float(*number);
}

std::optional<QString> TAVISRFinding::textWithName(const QString& name) const {
  const QVariant value = m_parameters.value(name);
  // Only a QString counts; a number under this name gives nullopt, not its digits.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

QVariantMap TAVISRFinding::dictionaryRepresentation() const {
  QVariantMap images;
  for (auto it = m_images.cbegin(); it != m_images.cend(); ++it) {
    const auto kept = m_compressedImages.constFind(it.key());
    // Kept bytes win over m_images, which for an unreadable entry holds only the placeholder, so
    // the placeholder itself is never saved.
    if (kept != m_compressedImages.cend()) {
      images.insert(it.key(), *kept);
      continue;
    }
    const QByteArray data = JPEGData(it.value());
    if (data.isEmpty()) {
      N2LogError(
          QStringLiteral("picture \"%1\" could not be encoded and is not saved").arg(it.key()));
      continue;
    }
    images.insert(it.key(), data);
  }
  // What the restore could not read goes back as it was, unless something of that name was
  // set since.
  QVariant imagesValue = images;
  // A stored "images" that was no dictionary goes back only while the finding has no pictures of
  // its own; once one exists, the new dictionary replaces it.
  if (m_unreadImagesValue.isValid() && images.isEmpty()) {
    imagesValue = m_unreadImagesValue;
  } else {
    for (auto it = m_unreadImages.cbegin(); it != m_unreadImages.cend(); ++it)
      if (!images.contains(it.key())) images.insert(it.key(), it.value());
    imagesValue = images;
  }
  QVariantMap parameters = m_parameters;
  // Stored-elsewhere names are removed before the emptiness test, so a finding holding only such
  // values still writes back an unread "parameters" value.
  for (const QString& name : m_storedElsewhere) parameters.remove(name);
  QVariant parametersValue;
  if (m_unreadParametersValue.isValid() && parameters.isEmpty()) {
    parametersValue = m_unreadParametersValue;
  } else {
    // A name held through setParameterStoredElsewhere was taken out above, so an unread stored
    // value of that name is written back here unchanged.
    for (auto it = m_unreadParameters.cbegin(); it != m_unreadParameters.cend(); ++it)
      if (!parameters.contains(it.key())) parameters.insert(it.key(), it.value());
    parametersValue = parameters;
  }
  return QVariantMap{{QStringLiteral("images"), imagesValue},
                     {QStringLiteral("parameters"), parametersValue}};
}

QByteArray TAVISRFinding::JPEGData(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  // JPEG has no alpha; the captured views are opaque, so the channel is simply dropped.
  const QImage opaque =
      image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
  // Empty bytes on failure make dictionaryRepresentation log the picture and leave it out.
  if (!writer.write(opaque)) return {};
  return bytes;
}

QImage TAVISRFinding::unreadablePicturePlaceholder() {
  // The placeholder is always 480 x 360, whatever size the stored bytes announce.
  QImage image(480, 360, QImage::Format_RGB32);
  image.fill(QColor(128, 128, 128));
  // Texts need the application's fonts; without a GUI application the placeholder stays plain.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QPainter painter(&image);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text is inset 20 pixels on each side, so it wraps and centres within 440 x 320 pixels.
    painter.drawText(
        image.rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
        kit::localizedString(corviaPluginBundle(), QStringLiteral("The picture cannot be shown.")));
  }
  return image;
}

}  // namespace tavi
