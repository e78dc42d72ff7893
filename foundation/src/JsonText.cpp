/*
 * Converts QVariant trees to JSON text and back with Qt's JSON classes. writeJson first maps the
 * whole variant to a QJsonValue through toJson, which stops at the first value JSON cannot hold
 * and leaves a message. It then checks the top level against the fragment option, logs any failure
 * under the caller's `where`, and only after that serializes. readJson parses the UTF-8 text as it
 * stands and, only when fragments are allowed, tries once more with the text wrapped in brackets.
 */
#include "JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

#include "foundation/JsonOptions.h"
#include "foundation/Log.h"

namespace n2::detail {
namespace {

// Converts with the writer's strictness: QJsonValue::fromVariant would silently turn unknown
// types into null, which loses data.
std::optional<QJsonValue> toJson(const QVariant& value, QString* problem) {
  // An invalid QVariant has UnknownType, so an empty variant is written as null.
  switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool:
      return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return QJsonValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const qulonglong v = value.toULongLong();
      // Values up to the largest qint64 stay integers; larger ones become doubles and may round,
      // e.g. 18446744073709551615 becomes the double 18446744073709551616.
      if (v <= qulonglong(std::numeric_limits<qint64>::max())) return QJsonValue(qint64(v));
      return QJsonValue(double(v));
    }
    case QMetaType::Float:
    case QMetaType::Double: {
      const double d = value.toDouble();
      // JSON has no NaN or infinity, so one such number fails the whole write instead of being
      // turned into null.
      if (!std::isfinite(d)) {
        *problem = QStringLiteral("Invalid number value (%1) in JSON write").arg(d);
        return std::nullopt;
      }
      return QJsonValue(d);
    }
    case QMetaType::QString:
      return QJsonValue(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      QJsonArray array;
      // The first element that fails ends the conversion, and its message stays in `problem`.
      for (const QVariant& element : value.toList()) {
        std::optional<QJsonValue> v = toJson(element, problem);
        if (!v) return std::nullopt;
        array.append(*v);
      }
      return QJsonValue(array);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
      QJsonObject object;
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        std::optional<QJsonValue> v = toJson(it.value(), problem);
        if (!v) return std::nullopt;
        object.insert(it.key(), *v);
      }
      return QJsonValue(object);
    }
    case QMetaType::QJsonValue:
      return value.toJsonValue();
    case QMetaType::QJsonArray:
      return QJsonValue(value.toJsonArray());
    case QMetaType::QJsonObject:
      return QJsonValue(value.toJsonObject());
    default:
      *problem = QStringLiteral("Invalid type in JSON write (%1)")
                     .arg(QString::fromLatin1(value.metaType().name()));
      return std::nullopt;
  }
}

}  // namespace

std::optional<QString> writeJson(const QVariant& value, unsigned options, const char* where) {
  QString problem;
  const std::optional<QJsonValue> json = toJson(value, &problem);
  // A value that converted fine but is neither array nor object passes only with
  // kFragmentsAllowed; `json` still holds it, which is why the next test also looks at `problem`.
  if (json && !json->isArray() && !json->isObject() && !(options & json::kFragmentsAllowed)) {
    problem = QStringLiteral("Invalid top-level type in JSON write");
  }
  if (!problem.isEmpty() || !json) {
    // Failures are logged without a stack, naming the caller's `where`.
    N2LogExceptionImpl(Exception(QStringLiteral("NSInvalidArgumentException"), problem), false,
                       where);
    return std::nullopt;
  }
  const auto format =
      (options & json::kPrettyPrinted) ? QJsonDocument::Indented : QJsonDocument::Compact;
  if (json->isArray()) return QString::fromUtf8(QJsonDocument(json->toArray()).toJson(format));
  if (json->isObject()) return QString::fromUtf8(QJsonDocument(json->toObject()).toJson(format));
  // A scalar goes out as the only element of a compact array, brackets removed.
  const QByteArray wrapped = QJsonDocument(QJsonArray{*json}).toJson(QJsonDocument::Compact);
  // The compact array of one scalar is that scalar in brackets: from "[true]" the four characters
  // after index 0 give "true".
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

std::optional<QVariant> readJson(const QString& text, unsigned options) {
  QByteArray utf8 = text.toUtf8();
  QJsonParseError error;
  QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
  if (error.error == QJsonParseError::NoError) {
    if (document.isArray()) return document.array().toVariantList();
    if (document.isObject()) return document.object().toVariantMap();
    return std::nullopt;
  }
  // Without the option a parse error fails quietly, with nothing logged.
  if (!(options & json::kReadFragmentsAllowed)) return std::nullopt;
  // A top-level scalar: parse it as the only element of an array. A text such as "1,2" would
  // give two elements and is refused.
  utf8.prepend('[').append(']');
  // "42" becomes "[42]", which parses as an array of one element, and 42 is returned.
  document = QJsonDocument::fromJson(utf8, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  const QJsonArray array = document.array();
  if (array.size() != 1) return std::nullopt;
  return array.first().toVariant();
}

}  // namespace n2::detail
