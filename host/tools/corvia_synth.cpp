// corvia-synth: writes a synthetic demonstration study: an axial T2 MR prostate series, with
// --kind spine a lumbar spine MR study of three series, or with --kind cta a CT angiography for
// TAVI planning (aortic root and aorto-iliac series).
#include <QCoreApplication>
#include <cstdio>

#include "foundation/CommandLine.h"
#include "host/SyntheticStudyGenerator.h"

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("corvia-synth"));
  n2::CommandLine commandLine(
      QStringLiteral("Writes a deterministic synthetic study: an axial T2 MR prostate series "
                     "(--kind prostate, the default), a lumbar spine MR study of three series "
                     "(--kind spine) or a CT angiography for TAVI planning (--kind cta: aortic "
                     "root and aorto-iliac series). --slices, --size and --studies shape the "
                     "prostate study; --slices and --size also the CTA's aorto-iliac series "
                     "(300 slices of 256 x 256 unless given)."));
  const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Output folder (needed)."),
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
  commandLine.addOptions({out, slices, size, studies, kind});
  if (const std::optional<int> ended = commandLine.read(argc, argv)) return *ended;
  if (!commandLine.isSet(out)) return commandLine.wrongUse(QStringLiteral("--out DIR is needed"));
  const QString chosen = commandLine.value(kind);
  if (chosen != QLatin1String("prostate") && chosen != QLatin1String("spine") &&
      chosen != QLatin1String("cta"))
    return commandLine.wrongUse(
        QStringLiteral("unknown --kind %1 (prostate, spine or cta)").arg(chosen));
  // A count that is not a whole number above 0 is refused, never read as 0.
  int counts[3] = {};
  const QCommandLineOption* countOptions[3] = {&slices, &size, &studies};
  for (int i = 0; i < 3; ++i) {
    const std::optional<int> count = commandLine.wholeNumber(*countOptions[i], 1);
    if (!count) return 2;
    counts[i] = *count;
  }
  QCoreApplication app(argc, argv);
  SyntheticStudyGenerator::Options o;
  o.slices = counts[0];
  o.size = counts[1];
  o.studies = counts[2];
  QString error;
  QStringList files;
  if (chosen == QLatin1String("spine"))
    files = SyntheticStudyGenerator::writeSpine(commandLine.value(out), &error);
  else if (chosen == QLatin1String("cta")) {
    SyntheticStudyGenerator::CTAOptions cta;
    if (commandLine.isSet(size)) cta.aortoIliacSize = o.size;
    if (commandLine.isSet(slices)) cta.aortoIliacSlices = o.slices;
    files = SyntheticStudyGenerator::writeCTA(commandLine.value(out), cta, &error);
  } else
    files = SyntheticStudyGenerator::write(commandLine.value(out), o, &error);
  if (!error.isEmpty()) {
    std::fprintf(stderr, "corvia-synth: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("%lld files written to %s\n", static_cast<long long>(files.size()),
              qPrintable(commandLine.value(out)));
  return 0;
}
