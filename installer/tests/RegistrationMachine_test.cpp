// The machine and network description and the e-mail address test.

#include "AccountTestSupport.h"

using namespace quillon;
using namespace quillon::testing;

namespace {

using RegistrationMachineTest = AccountTest;

TEST(RegistrationAddresses, IPv4AndIPv6ListsWithTheirFallbacks) {
  EXPECT_EQ(Registration::joinedSorted(Registration::IPv4AddressesFrom(
                QStringList{"192.168.1.2", "10.0.0.5", "127.0.0.1"})),
            "10.0.0.5,192.168.1.2");
  // Loopback is kept when it is the only address, so the list is never empty.
  EXPECT_EQ(Registration::joinedSorted(Registration::IPv4AddressesFrom(QStringList{"127.0.0.1"})),
            "127.0.0.1");
  EXPECT_EQ(Registration::joinedSorted(Registration::IPv4AddressesFrom(std::nullopt)), "127.0.0.1");
  EXPECT_EQ(Registration::joinedSorted(Registration::IPv6AddressesFrom(std::nullopt)), "::1");
  const QStringList mixed{"fe80::1:2:3:4", "::1", "2001:db8:0:0:1::7", "10.0.0.5",
                          "2001:DB8:0:0:0:0:0:1"};
  // From the mixed list the link-local fe80 address, ::1 and the IPv4 entry are left out; the
  // upper-case address sorts first because 'D' orders before 'd'.
  EXPECT_EQ(Registration::joinedSorted(Registration::IPv6AddressesFrom(mixed)),
            "2001:DB8:0:0:0:0:0:1,2001:db8:0:0:1::7");
  // The same mixed list yields only the dotted IPv4 entry.
  EXPECT_EQ(Registration::IPv4AddressesFrom(mixed), QStringList{"10.0.0.5"});
}

TEST(RegistrationAddresses, EmailAddresses) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"jane@corvia.example", true},
      {"Jane.Doe+scans@Radiology.Corvia.Example", true},
      {"jane@[192.168.1.2]", true},
      {"jane@localhost", false},  // no dot in the domain
      {"jane@@corvia.example", false},
      {"\"a@b\"@corvia.example", false},  // a quoted local part holding "@"
      {"jane@corvia.example ", false},
      {"", false},
      {"jane", false},
  };
  // Domain literals in brackets are accepted, while a dotless domain, a doubled "@", a trailing
  // blank or empty text are rejected.
  for (const auto& c : cases) EXPECT_EQ(Registration::validateEmail(c.text), c.valid) << c.text;
}

TEST(RegistrationMachine, ProcessorsAndSystemVersions) {
  const struct {
    const char* architecture;
    const char* cpu;
  } cpus[] = {{"x86_64", "x86_64"}, {"i386", "x86"},           {"arm64", "ARM"},
              {"arm", "ARM"},       {"riscv64", "UnknownCPU"}, {"", "UnknownCPU"}};
  // Architectures outside the known x86 and ARM names map to UnknownCPU, the empty one included.
  for (const auto& c : cpus)
    EXPECT_EQ(Registration::machineCPUForArchitecture(c.architecture), c.cpu);

  const struct {
    const char* versionId;
    const char* written;
  } versions[] = {{"10.15", "1015"}, {"14.4", "144"}, {"12", "120"},
                  {"22.04", "224"},  {"", ""},        {"rolling", ""}};
  // The major and minor digits are joined, a missing minor becomes 0 (12 gives 120) and a leading
  // zero in the minor is dropped (22.04 gives 224); non-numeric text gives empty.
  for (const auto& v : versions)
    EXPECT_EQ(Registration::osVersionFromVersionId(v.versionId), v.written) << v.versionId;
}

TEST_F(RegistrationMachineTest, TheModelIsTheDmiProductName) {
  // Before the product_name file exists, the model falls back to UnknownHardware.
  EXPECT_EQ(registration().machineModel(), "UnknownHardware");
  QFile product(dir.filePath("product_name"));
  ASSERT_TRUE(product.open(QIODevice::WriteOnly));
  product.write("ThinkStation P360\n");
  product.close();
  // The file's text is returned without its trailing newline.
  EXPECT_EQ(registration().machineModel(), "ThinkStation P360");
}

TEST_F(RegistrationMachineTest, ResolvingKeepsWhatTheResolverDoesNotGive) {
  defaults->setValue("CurrentHostNames", QVariantList{"old-name"});
  defaults->setValue("CurrentHostAddresses", QVariantList{"10.0.0.1"});
  QList<double> slept;
  // The sleeper records waits instead of sleeping, so the resolve's one-second pause is checked
  // without delay.
  context->setSleeper([&](double seconds) { slept << seconds; });
  // The resolver answers with addresses only, so the stored host names must survive the merge.
  context->hostResolver = [](double) {
    return QVariantMap{{"CurrentHostAddresses", QVariantList{"10.0.0.9", "fe80::1"}}};
  };
  registration().DNSResolve();
  EXPECT_EQ(slept, QList<double>{1.0});
  EXPECT_EQ(registration().currentHostNames(), QStringList{"old-name"});
  // The stored addresses are replaced by the resolver's list, IPv6 entry included.
  EXPECT_EQ(registration().currentHostAddresses(), (QStringList{"10.0.0.9", "fe80::1"}));
  // Only the IPv4 entry of the new list is reported.
  EXPECT_EQ(registration().IPv4AddressAsString(), "10.0.0.9");
  EXPECT_TRUE(logged("---- end DNSResolve : "));
}

TEST_F(RegistrationMachineTest, TheMachineResolvesItsOwnNameAndAddresses) {
  // Resolves the real machine with a five-second limit, so this case needs working local name
  // resolution.
  const QVariantMap facts = Registration::resolveCurrentHost(5);
  EXPECT_TRUE(
      facts.value("CurrentHostNames").toStringList().contains(Registration::currentHostName()));
  EXPECT_TRUE(facts.value("CurrentHostAddresses").toStringList().contains("127.0.0.1"));
}

}  // namespace
