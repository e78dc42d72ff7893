// corvia-synth: writes a synthetic demonstration study: an axial T2 MR prostate series, with
// --kind spine a lumbar spine MR study of three series, or with --kind cta a CT angiography for
// TAVI planning (aortic root and aorto-iliac series).
#include <QCoreApplication>
#include <cstdio>

#include "foundation/CommandLine.h"
#include "host/SyntheticStudyGenerator.h"

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("corvia-synth"));
  using Generator = SyntheticStudyGenerator;
  n2::CommandLine commandLine(
      QStringLiteral("Writes a deterministic synthetic study: an axial T2 MR prostate series "
                     "(--kind prostate, the default), a lumbar spine MR study of three series "
                     "(--kind spine) or a CT angiography for TAVI planning (--kind cta: aortic "
                     "root and aorto-iliac series). --slices, --size and --studies shape the "
                     "prostate study; --slices and --size also the CTA's aorto-iliac series "
                     "(300 slices of 256 x 256 unless given). A count beyond its limit is "
                     "refused."));
  const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Output folder (needed)."),
                               QStringLiteral("DIR"));
  const QCommandLineOption slices(
      QStringLiteral("slices"),
      QStringLiteral("Slices per series: %1 to %2 for the prostate study (20), %3 to %4 for the "
                     "CTA's aorto-iliac series (300).")
          .arg(Generator::kMinSlices)
          .arg(Generator::kMaxSlices)
          .arg(Generator::kMinCTASlices)
          .arg(Generator::kMaxCTASlices),
      QStringLiteral("N"), QStringLiteral("20"));
  const QCommandLineOption size(QStringLiteral("size"),
                                QStringLiteral("Rows and columns, %1 to %2 (256).")
                                    .arg(Generator::kMinSize)
                                    .arg(Generator::kMaxSize),
                                QStringLiteral("N"), QStringLiteral("256"));
  const QCommandLineOption studies(QStringLiteral("studies"), QStringLiteral("Studies (1)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
  const QCommandLineOption kind(
      QStringLiteral("kind"),
      QStringLiteral("prostate (default), spine (a lumbar MR study) or cta."),
      QStringLiteral("KIND"), QStringLiteral("prostate"));
  commandLine.addOptions({out, slices, size, studies, kind});
  // A value from read means the program should end now with that status, before any option is
  // checked.
  if (const std::optional<int> ended = commandLine.read(argc, argv)) return *ended;
  if (!commandLine.isSet(out)) return commandLine.wrongUse(QStringLiteral("--out DIR is needed"));
  const QString chosen = commandLine.value(kind);
  if (chosen != QLatin1String("prostate") && chosen != QLatin1String("spine") &&
      chosen != QLatin1String("cta"))
    return commandLine.wrongUse(
        QStringLiteral("unknown --kind %1 (prostate, spine or cta)").arg(chosen));
  // A count that is not a whole number above 0 is refused, never read as 0; one beyond what the
  // study can hold is refused too, never written as another.
  const bool cta = chosen == QLatin1String("cta");
  // One count option with the range it must fall in; a zero upper bound means no upper bound.
  struct Count {
    const QCommandLineOption* option;
    int least, most;  // most 0: no limit
  };
  // Order matters: the results land in counts by position, as slices, size, studies. For --kind
  // cta the slice range is the CTA's and not the prostate study's; size shares one range across
  // kinds, and studies only needs at least 1.
  const Count countOptions[3] = {{&slices, cta ? Generator::kMinCTASlices : Generator::kMinSlices,
                                  cta ? Generator::kMaxCTASlices : Generator::kMaxSlices},
                                 {&size, Generator::kMinSize, Generator::kMaxSize},
                                 {&studies, 1, 0}};
  int counts[3] = {};
  for (int i = 0; i < 3; ++i) {
    const Count& c = countOptions[i];
    // Each count must be a whole number of at least 1 even when its default is used; a missing
    // result ends with status 2.
    const std::optional<int> count = commandLine.wholeNumber(*c.option, 1);
    if (!count) return 2;
    // The range check applies only to a value given on the command line, and never for spine. A
    // default is not checked: with --kind cta and no --slices, the default 20 passes untouched and
    // is then ignored at the CTA step.
    if (chosen != QLatin1String("spine") && commandLine.isSet(*c.option) &&
        (*count < c.least || (c.most > 0 && *count > c.most)))
      return commandLine.wrongUse(
          QStringLiteral("--%1 %2 is beyond what %3 takes (%4 to %5)")
              .arg(c.option->names().constFirst())
              .arg(*count)
              .arg(cta ? QStringLiteral("the CTA") : QStringLiteral("the prostate study"))
              .arg(c.least)
              .arg(c.most));
    // For spine an out-of-range count is still stored, since spine never reads these counts.
    counts[i] = *count;
  }
  QCoreApplication app(argc, argv);
  // The three counts feed only the prostate writer; writeSpine takes no options.
  SyntheticStudyGenerator::Options o;
  o.slices = counts[0];
  o.size = counts[1];
  o.studies = counts[2];
  QString error;
  QStringList files;
  if (chosen == QLatin1String("spine"))
    files = SyntheticStudyGenerator::writeSpine(commandLine.value(out), &error);
  else if (chosen == QLatin1String("cta")) {
    // The CTA options keep their own sizes unless the user set them. For example, --kind cta alone
    // writes an aorto-iliac series of 300 slices of 256 x 256, not the 20-slice default of
    // --slices.
    SyntheticStudyGenerator::CTAOptions cta;
    if (commandLine.isSet(size)) cta.aortoIliacSize = o.size;
    if (commandLine.isSet(slices)) cta.aortoIliacSlices = o.slices;
    files = SyntheticStudyGenerator::writeCTA(commandLine.value(out), cta, &error);
  } else
    files = SyntheticStudyGenerator::write(commandLine.value(out), o, &error);
  // Failure is judged by a non-empty error text, not by an empty file list.
  if (!error.isEmpty()) {
    std::fprintf(stderr, "corvia-synth: %s\n", qPrintable(error));
    return 1;
  }
  // The file list's size is cast to long long to match %lld whatever width qsizetype has.
  std::printf("%lld files written to %s\n", static_cast<long long>(files.size()),
              qPrintable(commandLine.value(out)));
  return 0;
}
