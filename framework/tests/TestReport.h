#pragma once
// A report subclass for tests and benchmarks: its hooks answer fields the test sets.

#include <QDir>
#include <QFile>

#include "ReportTestSupport.h"
#include "TDYStructuredReport.h"

namespace reporttest {

class TestReport : public CORVIA_FW_NS::TDYStructuredReport {
 public:
  QString directoryName = QStringLiteral("TestReport");
  QString filename = QStringLiteral("report.html");
  QStringList files;
  QVariantMap content;
  int contentCalls = 0;

  QString templateDirectoryName() const override { return directoryName; }
  QString templateFilename() const override { return filename; }
  QStringList filesToCopyToLibrary() const override { return files; }
  QVariantMap contentDictionnary() override {
    ++contentCalls;
    return content;
  }

  // Ships `html` as the bundle's template file `filename` and lists it for copying; the
  // template folder's copy is removed so that the new one is used.
  void shipTemplate(const QString& html, const QString& name = {}) {
    const QString fileName = name.isEmpty() ? filename : name;
    const QString shipped = pluginBundlePath() + "/Templates/" + directoryName + "/" + fileName;
    QDir().mkpath(QFileInfo(shipped).absolutePath());
    QFile out(shipped);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(html.toUtf8());
    out.close();
    QFile::remove(QDir(templateDirectoryPath()).filePath(fileName));
    if (!files.contains(shipped)) files << shipped;
  }
};

}  // namespace reporttest
