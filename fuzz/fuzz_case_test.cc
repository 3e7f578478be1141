#include "fuzz/fuzz_case.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace morvane {
namespace {

// Copies the characters into unsigned bytes, so 0xff arrives as 255 whether or not char is signed.
FuzzCase Decode(const std::string& bytes) {
  const std::vector<uint8_t> data(bytes.begin(), bytes.end());
  return DecodeFuzzCase(data.data(), data.size());
}

// The length is spelled out because a view built from the bare literal would end at the first zero
// byte and be empty.
constexpr std::string_view kNoFaults("\x00\x00\x00\x00\x00\x00", 6);

TEST(FuzzCaseTest, ArgumentsSplitAtZeroBytes) {
  struct Case {
    std::string tail;
    std::vector<std::string> arguments;
  };
  // Covers the empty vector, empty arguments made by trailing zero bytes, and bytes outside
  // printable ASCII, which must come through unchanged.
  const Case cases[] = {
      {"", {}},
      {"morvane", {"morvane"}},
      {std::string("morvane\0"
                   "4\0s",
                   11),
       {"morvane", "4", "s"}},
      {std::string("m\0\0", 3), {"m", "", ""}},
      {std::string("m\0\xff\x01 x", 6), {"m", "\xff\x01 x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(std::string(kNoFaults) + c.tail).arguments, c.arguments) << c.tail;
  }
}

TEST(FuzzCaseTest, ShortInputHasNoDeviceNoFaultAndNoArgument) {
  // Only the first header byte is present; the other five come from the reader's zero padding.
  const FuzzCase decoded = Decode(std::string("\x00", 1));
  EXPECT_TRUE(decoded.arguments.empty());
  EXPECT_TRUE(decoded.devices.devices.empty());
  EXPECT_FALSE(decoded.devices.countOverride);
  EXPECT_FALSE(decoded.devices.failAllReads || decoded.devices.failAllWrites);
  EXPECT_EQ(decoded.host.refuseFromCall, 0);
}

TEST(FuzzCaseTest, HeaderGivesDevicesFaultsAndHost) {
  // Three devices, count override -2, all reads fail, "0 t" in front; Caps
  // and Scroll on; refused from call 0x0102; 2 failing reads, 1 failing
  // write, 1 single failing attempt.
  const std::string header("\x5b\xfe\x05\x02\x01\x4a", 6);
  const std::string devices(
      "\x00\x07\x08\x00"   // 0x41, version 7, three contacts, memory 0
      "\x01\xff\x00\x01"   // 0x42, version -1, memory a + 1
      "\x0a\x03\x02\x00",  // another family (2), version 3
      12);
  const std::string faults(
      "\x03\x05"
      "\x28"
      "\x24\x01",
      5);
  const FuzzCase decoded = Decode(header + devices + faults +
                                  std::string("m\0"
                                              "4",
                                              3));

  ASSERT_EQ(decoded.devices.devices.size(), 3u);
  EXPECT_EQ(decoded.devices.devices[0].usbType, 0x41);
  EXPECT_EQ(decoded.devices.devices[0].version, 7);
  EXPECT_EQ(decoded.devices.devices[0].memory[3], 8);
  EXPECT_EQ(decoded.devices.devices[1].usbType, 0x42);
  EXPECT_EQ(decoded.devices.devices[1].version, -1);
  EXPECT_EQ(decoded.devices.devices[1].memory[5], 6);
  EXPECT_EQ(decoded.devices.devices[1].memory[255], 0);
  EXPECT_EQ(decoded.devices.devices[2].usbType, 2);
  EXPECT_EQ(decoded.devices.countOverride, -2);
  EXPECT_TRUE(decoded.devices.failAllReads);
  EXPECT_FALSE(decoded.devices.failAllWrites);
  EXPECT_EQ(decoded.devices.failingReads, (std::set<int>{3, 5}));
  EXPECT_EQ(decoded.devices.failingWrites, (std::set<int>{40}));
  EXPECT_EQ(decoded.devices.failingWriteAttempts, (std::map<int, std::set<int>>{{36, {2}}}));
  EXPECT_TRUE(decoded.host.locks[0]);
  EXPECT_FALSE(decoded.host.locks[1]);
  EXPECT_TRUE(decoded.host.locks[2]);
  EXPECT_EQ(decoded.host.refuseFromCall, 0x0102);
  EXPECT_EQ(decoded.arguments, (std::vector<std::string>{"m", "1", "t", "4"}));
}

// Bit 3 of the lock byte puts the host's staging after the fault lists;
// without it the same bytes are arguments, as in every seed written before
// the staging existed.
TEST(FuzzCaseTest, StagingFollowsTheFaultListsBehindBit3) {
  // One device (0x41, version 7) and one failing read address, 40.
  const std::string faults(
      "\x01\x00\x02\x00\x00\x01"
      "\x00\x07\x00\x00"
      "\x28",
      11);
  const std::string staging(
      "\x3c\x01"       // interrupt during host call 316
      "\x04"           // 4 modulo 3: 143
      "\x9d\x00"       // not applied from SendInput call 157
      "\x0a"           // two stray changes (bits 0-2)
      "\x02\x00\x01"   // Num Lock after call 2
      "\x00\x01\x05",  // Scroll Lock (5 modulo 3) after call 256
      12);
  std::string staged = faults + staging +
                       std::string(
                           "m\0"
                           "4",
                           3);
  // The lock byte goes from 0x02 to 0x0a, so Num Lock stays on while the staging is switched on.
  staged[2] |= 0x08;

  const FuzzCase decoded = Decode(staged);
  EXPECT_EQ(decoded.devices.failingReads, (std::set<int>{40}));
  EXPECT_TRUE(decoded.host.locks[1]);
  EXPECT_EQ(decoded.host.interruptAtCall, 316);
  EXPECT_EQ(decoded.host.interruptStatus, 143);
  EXPECT_EQ(decoded.host.ignoreFromCall, 157);
  ASSERT_EQ(decoded.host.strays.size(), 2u);
  EXPECT_EQ(decoded.host.strays[0].afterCall, 2);
  EXPECT_EQ(decoded.host.strays[0].lock, Lock::kNum);
  EXPECT_EQ(decoded.host.strays[1].afterCall, 256);
  EXPECT_EQ(decoded.host.strays[1].lock, Lock::kScroll);
  EXPECT_EQ(decoded.arguments, (std::vector<std::string>{"m", "4"}));

  // Only the switch bit changes; the input keeps its length and its other bytes, so the difference
  // below comes from that bit alone.
  staged[2] &= ~0x08;
  const FuzzCase plain = Decode(staged);
  EXPECT_EQ(plain.host.interruptAtCall, 0);
  EXPECT_EQ(plain.host.ignoreFromCall, 0);
  EXPECT_TRUE(plain.host.strays.empty());
  // Three zero bytes in the staging and one after m separate five arguments: the first four
  // staging bytes, 0a 02, 01, then 01 05 with the m attached, and 4.
  ASSERT_EQ(plain.arguments.size(), 5u);
  EXPECT_EQ(plain.arguments[0], staging.substr(0, 4)) << "the staging bytes up to the first zero";
  EXPECT_EQ(plain.arguments[4], "4");
}

TEST(FuzzCaseTest, InterruptStatusIsOneOfThree) {
  const struct {
    uint8_t byte;
    // The larger bytes show the reduction: 255 modulo 3 is 0 and 254 modulo 3 is 2.
    int status;
  } cases[] = {{0, 130}, {1, 143}, {2, 129}, {3, 130}, {0xFF, 130}, {0xFE, 129}};
  for (const auto& c : cases) {
    // Six header bytes with bit 3 of the lock byte set, then call 1 in little endian, then the
    // status byte. The rest of the staging is padding, so no stray change is decoded.
    const FuzzCase decoded = Decode(std::string("\x00\x00\x08\x00\x00\x00\x01\x00", 8) + static_cast<char>(c.byte));
    EXPECT_EQ(decoded.host.interruptAtCall, 1);
    EXPECT_EQ(decoded.host.interruptStatus, c.status) << int{c.byte};
  }
}

TEST(FuzzCaseTest, FailedFamilyQueryIsNegative) {
  // The family byte 0x07 has low bits 3 and upper bits 1, which gives -1 - 1 = -2.
  const FuzzCase decoded = Decode(std::string("\x01\x00\x00\x00\x00\x00\x07\x00\x00\x00", 10));
  ASSERT_EQ(decoded.devices.devices.size(), 1u);
  EXPECT_EQ(decoded.devices.devices[0].usbType, -2);
}

TEST(FuzzCaseTest, StepTimeZeroPairNeedsAnArgument) {
  const std::string header("\x40\x00\x00\x00\x00\x00", 6);
  // With the program name alone there is nothing to put the pair in front of, so bit 6 has no
  // effect.
  EXPECT_EQ(Decode(header + "m").arguments, std::vector<std::string>{"m"});
}

}  // namespace
}  // namespace morvane
