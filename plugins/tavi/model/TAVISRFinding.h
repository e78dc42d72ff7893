#pragma once
// One finding of the TAVI report: named pictures captured from the host's viewers and named
// values (numbers: lengths in cm, areas in cm², angles in degrees, single precision; texts:
// chosen titles, typed angles, a comment).
//
// Names. Storing or removing a picture or a value lower-cases its name; lookups match the name
// exactly ("Image-Left" is stored as "image-left", and only "image-left" finds it). A call with
// no name does nothing.
//
// Dictionary form (what the saved state keeps): {"images": {name: JPEG bytes}, "parameters":
// {name: number or text}}. A picture restored from that form keeps its stored bytes, which are
// written back unchanged as long as the picture is not replaced, so an unchanged finding gives
// back an equal dictionary without encoding anything. A picture set afterwards is encoded (JPEG,
// quality 90) at every call.
//
// Restoring reads outside input (a file of the study): each entry is checked (pictures must be
// data, values numbers that are finite or texts, of the kind their name asks for); a wrong entry
// is not read and reported to the caller, which logs it, and it is kept as stored and written
// back with the dictionary form until a picture or value of that name is set (an "images" or
// "parameters" that is no dictionary is written back while the finding holds none of its own).
// Stored bytes that do not decode, or that describe a picture over 4096 pixels a side, are not
// decoded: the finding keeps them and shows a grey placeholder saying the picture cannot be shown.
// Such a finding still has that picture (for page marks and display flags) and writes its bytes
// back unchanged.
//
// A value the saved state keeps elsewhere (setParameterStoredElsewhere) is held like any other
// but not written in the dictionary form, so a state of the earlier layout is written back as it
// was read.
//
// Value type (pictures and bytes are shared, copies are cheap). Main thread only (placeholder
// texts need the application's fonts).

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace tavi {

class TAVISRFinding {
 public:
  // Pictures larger than this (either side, in pixels) are not decoded from a saved state.
  static constexpr int kMaximumStoredPictureSide = 4096;
  static QString defaultImageName() { return QStringLiteral("image"); }
  static QString defaultParameterName() { return QStringLiteral("parameter"); }

  TAVISRFinding() = default;

  // What restoring found wrong: one line per problem (for the log) and the entries skipped.
  struct RestoreReport {
    QStringList problems;
    int dropped = 0;
  };
  // A finding restored from its dictionary form; names stay as stored.
  static TAVISRFinding fromDictionary(const QVariantMap& dictionary,
                                      RestoreReport* report = nullptr);

  // ---- Pictures ----
  // Stores `image` under the lower-cased `name`; a null image removes the entry. Either way the
  // kept bytes of that name are dropped.
  void setImage(const QImage& image, const QString& name);
  void setImage(const QImage& image) { setImage(image, defaultImageName()); }
  void resetImageWithName(const QString& name) { setImage(QImage(), name); }
  // The picture under exactly `name`, or a null image.
  QImage imageWithName(const QString& name) const { return m_images.value(name); }
  QImage image() const { return imageWithName(defaultImageName()); }
  bool hasImage(const QString& name) const { return m_images.contains(name); }
  // Whether the picture under `name` stands for stored bytes that could not be shown.
  bool isUnreadableImage(const QString& name) const { return m_unreadable.contains(name); }

  // ---- Values ----
  // Stores `value` under the lower-cased `name`; an invalid QVariant removes the entry.
  void setParameterObject(const QVariant& value, const QString& name);
  void setParameterObject(const QVariant& value) {
    setParameterObject(value, defaultParameterName());
  }
  // A measurement as the saved state keeps it: the float widened to double.
  void setParameterNumber(float value, const QString& name) {
    setParameterObject(QVariant(double(value)), name);
  }
  void resetParameterWithName(const QString& name) { setParameterObject(QVariant(), name); }
  // Holds `value` under the lower-cased `name` as a value the saved state keeps elsewhere (an
  // earlier layout kept a choice under the window's key alone): found as any value, but left out
  // of the dictionary form, as that layout had it, until a value of that name is set or removed.
  void setParameterStoredElsewhere(const QVariant& value, const QString& name);
  // The value under exactly `name`, or an invalid QVariant.
  QVariant parameterWithName(const QString& name) const { return m_parameters.value(name); }
  QVariant parameter() const { return parameterWithName(defaultParameterName()); }
  // The value under `name` when it is a finite number (as single precision); else nullopt.
  std::optional<float> numberWithName(const QString& name) const;
  // The value under `name` when it is a text; else nullopt.
  std::optional<QString> textWithName(const QString& name) const;

  const QMap<QString, QImage>& images() const { return m_images; }
  const QVariantMap& parameters() const { return m_parameters; }
  const QMap<QString, QByteArray>& compressedImages() const { return m_compressedImages; }

  // ---- Dictionary form ----
  QVariantMap dictionaryRepresentation() const;

  // JPEG bytes of `image` at quality 90; empty when it cannot be encoded.
  static QByteArray JPEGData(const QImage& image);
  // The grey picture shown for stored bytes that cannot be shown, with a line saying so in the
  // user's language (when the application has fonts).
  static QImage unreadablePicturePlaceholder();

 private:
  QMap<QString, QImage> m_images;
  QVariantMap m_parameters;
  QMap<QString, QByteArray> m_compressedImages;
  QStringList m_unreadable;
  // Values the saved state keeps elsewhere: not written in the dictionary form.
  QStringList m_storedElsewhere;
  // What a restore could not read, written back as it was (see above).
  QVariantMap m_unreadImages;
  QVariantMap m_unreadParameters;
  QVariant m_unreadImagesValue;
  QVariant m_unreadParametersValue;
};

}  // namespace tavi
