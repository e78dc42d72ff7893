// corvia-synth: writes a synthetic demonstration study: an axial T2 MR prostate series, with
// --kind spine a lumbar spine MR study of three series, or with --kind cta a CT angiography for
// TAVI planning (aortic root and aorto-iliac series).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "host/SyntheticStudyGenerator.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("corvia-synth"));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Writes a deterministic synthetic study: an axial T2 MR prostate series "
                     "(--kind prostate, the default), a lumbar spine MR study of three series "
                     "(--kind spine) or a CT angiography for TAVI planning (--kind cta: aortic "
                     "root and aorto-iliac series). --slices, --size and --studies shape the "
                     "prostate study; --slices and --size also the CTA's aorto-iliac series "
                     "(300 slices of 256 x 256 unless given)."));
  parser.addHelpOption();
  const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Output folder."),
                               QStringLiteral("DIR"));
  const QCommandLineOption slices(QStringLiteral("slices"),
                                  QStringLiteral("Slices per series (20)."), QStringLiteral("N"),
                                  QStringLiteral("20"));
  const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Rows and columns (256)."),
                                QStringLiteral("N"), QStringLiteral("256"));
  const QCommandLineOption studies(QStringLiteral("studies"), QStringLiteral("Studies (1)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
  const QCommandLineOption kind(
      QStringLiteral("kind"),
      QStringLiteral("prostate (default), spine (a lumbar MR study) or cta."),
      QStringLiteral("KIND"), QStringLiteral("prostate"));
  parser.addOptions({out, slices, size, studies, kind});
  parser.process(app);
  if (!parser.isSet(out)) {
    std::fprintf(stderr, "corvia-synth: --out DIR is required\n");
    return 2;
  }
  const QString chosen = parser.value(kind);
  if (chosen != QLatin1String("prostate") && chosen != QLatin1String("spine") &&
      chosen != QLatin1String("cta")) {
    std::fprintf(stderr, "corvia-synth: unknown --kind %s (prostate, spine or cta)\n",
                 qPrintable(chosen));
    return 2;
  }
  SyntheticStudyGenerator::Options o;
  o.slices = parser.value(slices).toInt();
  o.size = parser.value(size).toInt();
  o.studies = parser.value(studies).toInt();
  QString error;
  QStringList files;
  if (chosen == QLatin1String("spine"))
    files = SyntheticStudyGenerator::writeSpine(parser.value(out), &error);
  else if (chosen == QLatin1String("cta")) {
    SyntheticStudyGenerator::CTAOptions cta;
    if (parser.isSet(size)) cta.aortoIliacSize = o.size;
    if (parser.isSet(slices)) cta.aortoIliacSlices = o.slices;
    files = SyntheticStudyGenerator::writeCTA(parser.value(out), cta, &error);
  } else
    files = SyntheticStudyGenerator::write(parser.value(out), o, &error);
  if (!error.isEmpty()) {
    std::fprintf(stderr, "corvia-synth: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("%lld files written to %s\n", static_cast<long long>(files.size()),
              qPrintable(parser.value(out)));
  return 0;
}
