// The host's version text and the version number the report plug-ins test it with, and what the
// host offers to plug-ins that probe.

#include <gtest/gtest.h>

#include <QString>

#include "host/HostApplication.h"

namespace {

TEST(HostApplicationTest, DefaultShortVersionPassesTheReportPlugInTest) {
  EXPECT_GE(HostApplication::versionNumber(HostApplication::shortVersionString()).value_or(0), 70);
}

TEST(HostApplicationTest, VersionNumberJoinsTheFirstTwoComponents) {
  const struct {
    const char* text;
    std::optional<int> number;
  } cases[] = {
      {"7.0", 70},   {"6.9.9", 69}, {"12.3", 123},       {"7.4.1", 74},
      {"10.2", 102}, {"7.10", 710}, {"7", std::nullopt}, {"", std::nullopt},
      {"a.b", 0},    {"7.0b2", 70}, {"7.x", 7},          {"99999.99999", 2147483647},
      {"-1.5", -15},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HostApplication::versionNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(HostApplicationTest, OffersEveryProbedCapability) {
  for (HostCapability c : {HostCapability::Point3DArchiving, HostCapability::PixBodyPartExamined,
                           HostCapability::ROIKeyImagesFlag, HostCapability::ROIStringTags,
                           HostCapability::ROIResamplePoints})
    EXPECT_TRUE(HostApplication::supports(c)) << int(c);
}

}  // namespace
