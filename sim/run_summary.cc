#include "sim/run_summary.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "app/command_line.h"
#include "app/layout_notes.h"
#include "app/led_preview.h"
#include "base/console.h"
#include "base/echoed_text.h"
#include "base/hid_keys.h"
#include "base/modifier_letters.h"
#include "base/string_format.h"
#include "device/direct_configuration.h"
#include "device/memory_map.h"
#include "ledlink/led_message.h"
#include "sim/led_receiver.h"

namespace morvane {
namespace {

std::string BounceText(int milliseconds) {
  std::string text;
  text += Format("bounce time %d ms", milliseconds);
  return text;
}

// "entry 3 code (contact 1 release)"
std::string EntryName(int entry, bool code) {
  std::string text;
  text += Format("entry %d %s (contact %d %s)", entry, code ? "code" : "modifier", entry / 2,
                 entry % 2 == 0 ? "press" : "release");
  return text;
}

// In words, never as the flag letters alone: "a" would read as the key a.
std::string ModifierText(int value) {
  const std::string names = ModifierNames(value);
  return names.empty() ? "none" : names;
}

std::string CodeText(int value) { return value == 0 ? "no key" : HidUsageName(value); }

std::string EntryText(int entry, bool code, int value) {
  return EntryName(entry, code) + ": " + (code ? CodeText(value) : ModifierText(value));
}

// Takes any nonzero value as on, so callers can pass a masked bit without shifting it down.
std::string OnOff(int value) { return value != 0 ? "on" : "off"; }

std::string OptionFlagsText(int value) {
  std::string text = "option flags: repeat " + OnOff(value & kOptionRepeat);
  if ((value & kOptionStackClear) != 0) {
    text += Format(", stack clear time %d s", (value >> kOptionStackClearShift) & 0x0F);
  } else {
    text += ", no stack clear time";
  }
  return text;
}

// The meaning of an address, with its value explained when there is one.
std::string AddressText(const DeviceProfile& profile, int address, const int* value) {
  // DescribeAddress is asked only about the two families named here; for any other type a default
  // meaning goes into the switch.
  const bool supported = profile.usbType == kFamilyThreeContacts || profile.usbType == kFamilySixteenContacts;
  const AddressMeaning meaning = supported ? DescribeAddress(profile, address) : AddressMeaning{};
  switch (meaning.kind) {
    case AddressMeaning::Kind::kBounce:
      // A null value means that no write was stored, so here and in the cases below only the
      // address is named.
      return value != nullptr ? BounceText(*value) : "bounce time";
    case AddressMeaning::Kind::kEntryModifier:
    case AddressMeaning::Kind::kEntryCode: {
      const bool code = meaning.kind == AddressMeaning::Kind::kEntryCode;
      std::string text = value != nullptr ? EntryText(meaning.entry, code, *value) : EntryName(meaning.entry, code);
      // One address can serve as an entry's field and as the repeat switch; the same value is then
      // explained both ways.
      if (meaning.repeatSwitch) text += value != nullptr ? "; repeat switch " + OnOff(*value) : "; repeat switch";
      return text;
    }
    case AddressMeaning::Kind::kRepeatSwitch:
      return value != nullptr ? "repeat switch (entry 6 modifier): " + OnOff(*value)
                              : "repeat switch (entry 6 modifier)";
    case AddressMeaning::Kind::kOptionFlags:
      return value != nullptr ? OptionFlagsText(*value) : "option flags";
    case AddressMeaning::Kind::kNotWritten:
      break;
  }
  return "not used by this tool";
}

// Write counts for one address. Failures never exceed attempts, and fewer failures than attempts
// means that at least one write got through.
struct AddressWrites {
  int attempts = 0;
  int failures = 0;
};

// What the device holds of a value that does not fit: a note line each.
constexpr int32_t kDirectBounceBits = 0x3F;
constexpr int32_t kDirectStackClearBits = 0x0F;

// " (space)" for a value with a name, "" otherwise.
std::string NameInParentheses(const std::string& name, int32_t value) {
  std::string hex;
  hex += Format("0x%02x", static_cast<unsigned>(value));
  return name == hex ? "" : " (" + name + ")";
}

void AppendEntryNotes(std::string& text, const KeyConfig& given, const std::set<int>& carried) {
  for (int entry = 0; entry < given.entryCount; ++entry) {
    if (!carried.contains(entry)) continue;
    const KeyEntry& value = given.entries[static_cast<size_t>(entry)];
    const struct {
      bool code;
      int32_t given;
    } fields[] = {{false, value.modifier}, {true, value.code}};
    for (const auto& field : fields) {
      const int32_t sent = Low8(field.given);
      if (sent == field.given) continue;
      const std::string name = field.code ? CodeText(sent) : ModifierText(sent);
      text += Format("  note: %s is given as %d and sent as 0x%02x%s: the device holds one byte\n",
                     EntryName(entry, field.code).c_str(), field.given, static_cast<unsigned>(sent),
                     NameInParentheses(name, sent).c_str());
    }
  }
}

// The entries whose modifier or code was written to the device.
std::set<int> WrittenEntries(const DeviceProfile& profile, const std::map<int, AddressWrites>& writes) {
  // A set, because an entry's modifier and code have addresses of their own and both lead to the
  // same entry number.
  std::set<int> entries;
  if (profile.usbType != kFamilyThreeContacts && profile.usbType != kFamilySixteenContacts) return entries;
  for (const auto& [address, counts] : writes) {
    const AddressMeaning meaning = DescribeAddress(profile, address);
    if (meaning.kind == AddressMeaning::Kind::kEntryCode || meaning.kind == AddressMeaning::Kind::kEntryModifier) {
      entries.insert(meaning.entry);
    }
  }
  return entries;
}

void AppendDirectNotes(std::string& text, const KeyConfig* givenOrNull, const DeviceProfile& profile,
                       const std::map<int, AddressWrites>& writes) {
  if (givenOrNull == nullptr) return;
  if (profile.usbType != kFamilyThreeContacts && profile.usbType != kFamilySixteenContacts) return;
  const KeyConfig& given = *givenOrNull;
  const std::set<int> writtenEntries = WrittenEntries(profile, writes);
  if (given.bounceMs > 0 && (given.bounceMs & kDirectBounceBits) != given.bounceMs) {
    text += Format("  note: bounce time is given as %d ms and sent as %d ms: the device holds 6 bits\n", given.bounceMs,
                   given.bounceMs & kDirectBounceBits);
  }
  AppendEntryNotes(text, given, writtenEntries);
  if (!given.stackClearSet) return;
  if (!WritesOptionFlags(profile)) {
    text += Format("  note: the stack-clear time (%d s) is not sent: this firmware has no option flags\n",
                   given.stackClearSec);
  } else if (given.stackClearSec > kDirectStackClearBits) {
    text += Format("  note: stack-clear time is given as %d s and sent as %d s: the device holds 4 bits\n",
                   given.stackClearSec, given.stackClearSec & kDirectStackClearBits);
  } else if (given.stackClearSec < 0) {
    text += Format("  note: stack-clear time is given as %d s and sent as 0 s\n", given.stackClearSec);
  }
}

// What the keys type on layout, as terminal shows it before the signal.
void AppendLayoutNotes(const KeyConfig& given, const KeyboardLayout& layout, std::vector<std::string>& notes) {
  const std::vector<std::string> keys = LayoutNotes(given, layout);
  if (keys.empty()) return;
  notes.push_back(LayoutLine(layout));
  notes.insert(notes.end(), keys.begin(), keys.end());
  const std::vector<std::string> typing = LayoutDifferences(given, layout);
  notes.insert(notes.end(), typing.begin(), typing.end());
}

void AppendLedNotes(std::string& text, const KeyConfig& given, const std::vector<std::string>* ledNotes) {
  const std::vector<std::string> notes = ledNotes != nullptr ? *ledNotes : LedValueDifferences(given);
  for (const std::string& note : notes) text += "  note: " + note + "\n";
}

void AppendDevice(std::string& text, const SimulatedDeviceSet& set, int index, const KeyConfig* given) {
  const SimulatedDevice& device = set.devices[static_cast<size_t>(index)];
  DeviceProfile profile;
  profile.index = index;
  profile.usbType = device.usbType;
  profile.version = device.version;
  profile.contacts = device.usbType == kFamilySixteenContacts ? 16 : 1;
  std::map<int, AddressWrites> writes;
  int attempts = 0;
  int failures = 0;
  bool flagsRead = false;
  for (const EepromAccess& access : set.accesses) {
    if (access.device != index) continue;
    if (access.value == -1) {
      // The contact count is what the tool learnt from its read of the flags.
      if (access.address == kContactFlagsAddress && !flagsRead && device.usbType == kFamilyThreeContacts) {
        profile.contacts = ContactsFromFlags(access.result);
        flagsRead = true;
      }
      continue;
    }
    AddressWrites& address = writes[access.address];
    ++address.attempts;
    ++attempts;
    if (access.result < 0) {
      ++address.failures;
      ++failures;
    }
  }
  text += Format("Device %d (type 0x%02x, version %d, %d contact%s): %d write%s, %d failed\n", index,
                 static_cast<unsigned>(profile.usbType), profile.version, profile.contacts,
                 profile.contacts == 1 ? "" : "s", attempts, attempts == 1 ? "" : "s", failures);
  for (const auto& [address, counts] : writes) {
    const bool stored = counts.failures < counts.attempts && address >= 0 && address < kSimulatedMemorySize;
    const int value = stored ? device.memory[static_cast<size_t>(address)] : 0;
    text += Format("  address %3d (0x%02x) = ", address, static_cast<unsigned>(address));
    if (stored) {
      text += Format("0x%02x", static_cast<unsigned>(value));
    } else {
      text += "----";
    }
    text += "  " + AddressText(profile, address, stored ? &value : nullptr);
    if (counts.failures > 0) text += Format("  [%d of %d writes failed]", counts.failures, counts.attempts);
    text += '\n';
  }
  AppendDirectNotes(text, given, profile, writes);
}

// A repeat byte covers eight contacts, but the 19-byte form carries entries
// for contacts 0 to 3 only: the byte names the contacts the message has
// entries for, and bits set for others apart.
std::string RepeatText(int firstContact, int carriedContacts, uint8_t value) {
  std::string text;
  text += Format("repeating contacts among %d to %d:", firstContact, firstContact + carriedContacts - 1);
  std::string beyond;
  int beyondCount = 0;
  bool any = false;
  for (int bit = 0; bit < 8; ++bit) {
    if ((value & (1 << bit)) == 0) continue;
    if (bit < carriedContacts) {
      text += Format(" %d", firstContact + bit);
      any = true;
    } else {
      beyond += Format(" %d", firstContact + bit);
      ++beyondCount;
    }
  }
  if (!any) text += " none";
  if (beyondCount > 0) {
    text += Format("; also set for contact%s%s, which this message has no entries for", beyondCount == 1 ? "" : "s",
                   beyond.c_str());
  }
  return text;
}

// The form (19, 35 or 101 bytes) that holds a message of which `bytes` have
// arrived.
int FormHolding(size_t bytes) {
  for (const int form : kLedMessageLengths) {
    if (bytes <= static_cast<size_t>(form)) return form;
  }
  return kLedMessageLengths[std::size(kLedMessageLengths) - 1];
}

// The clean-up's changes after the tool learnt that the signal must stop:
// they keep the key device from counting a complete message and end with
// the indicators off, so they are told apart from a change that broke the
// signal's rules.
void AppendCleanUp(std::string& text, const SimulatedHostState& host, const LedReception& reception) {
  const size_t from = static_cast<size_t>(host.stopAtEvent);
  int scrollChanges = 0;
  int changes = 0;
  uint64_t lastUs = 0;
  for (size_t i = from; i < host.timeline.size(); ++i) {
    const IndicatorEvent& event = host.timeline[i];
    if (event.kind != IndicatorEvent::Kind::kChange) continue;
    ++changes;
    if (event.lock == Lock::kScroll) ++scrollChanges;
    lastUs = event.timeUs;
  }
  if (changes == 0) return;
  text += Format("  the clean-up after the stop: %d Scroll Lock change%s, then ", scrollChanges,
                 scrollChanges == 1 ? "" : "s");
  if (AnyOn(reception.end)) {
    text +=
        Format("%s at %llu ms\n", LevelsText(reception.end).c_str(), static_cast<unsigned long long>(lastUs / 1000));
  } else {
    text += Format("every indicator off at %llu ms\n", static_cast<unsigned long long>(lastUs / 1000));
  }
}

const char* Plural(size_t count) { return count == 1 ? "" : "s"; }

void AppendLedSignal(std::string& text, const SimulatedHostState& host, const KeyConfig* given,
                     const std::vector<std::string>* ledNotes) {
  const LockLevels before = LevelsBeforeTimeline(host);
  const LedReception reception = DecodeLedTimeline(host.timeline, before);
  // A change that breaks the signal's rules only after the stop is the
  // clean-up's: the signal as sent up to the stop broke none, or another.
  const bool stopped = host.stopAtEvent >= 0 && static_cast<size_t>(host.stopAtEvent) <= host.timeline.size();
  bool brokenBeforeStop = reception.disturbed;
  if (stopped && reception.disturbed) {
    const LedReception sent = DecodeLedTimeline(
        std::span<const IndicatorEvent>(host.timeline.data(), static_cast<size_t>(host.stopAtEvent)), before);
    brokenBeforeStop = sent.disturbed && sent.disturbance == reception.disturbance;
  }
  const int form = FormHolding(reception.bytes.size());
  const unsigned long long durationMs = host.clockMs;
  if (!reception.startSeen) {
    text += Format("LED signal: no start pattern reached the indicators, %llu ms of virtual time\n", durationMs);
  } else {
    text += Format("LED signal: %zu byte%s decoded from the indicators, %llu ms of virtual time\n",
                   reception.bytes.size(), Plural(reception.bytes.size()), durationMs);
  }
  for (size_t offset = 0; offset < reception.bytes.size(); ++offset) {
    const uint8_t byte = reception.bytes[offset];
    text += Format("  byte %3zu = 0x%02x  %s\n", offset, byte,
                   DescribeLedByte(static_cast<int>(offset), byte, form).c_str());
  }
  const size_t extraSymbols = reception.symbols.size() % 4;
  if (extraSymbols != 0) {
    text += Format("  (%zu symbol%s after the last whole byte)\n", extraSymbols, Plural(extraSymbols));
  }
  if (host.refuseFromCall > 0 && host.sendInputCalls >= host.refuseFromCall) {
    text += Format("  the host refused input from SendInput call %d on\n", host.refuseFromCall);
  }
  if (reception.startSeen && !reception.closingSeen) text += "  the signal stopped without its closing step\n";
  if (brokenBeforeStop) text += "  the indicators broke the signal's rules: " + reception.disturbance + "\n";
  if (stopped) AppendCleanUp(text, host, reception);
  if (given != nullptr) AppendLedNotes(text, *given, ledNotes);
  const int held = HeldMessageLength(reception);
  if (held != 0) {
    text += Format("  the key device holds a complete %d-byte message\n", held);
  } else {
    text += Format("  the key device holds no complete message (%d Scroll Lock changes after the start pattern)\n",
                   reception.scrollChanges);
  }
}

}  // namespace

std::string DescribeLedByte(int offset, uint8_t value, int messageLength) {
  struct Block {
    int firstOffset;
    int firstEntry;
    int entries;
  };
  // Byte 18 follows entries 0 to 7 and holds the repeat bits of contacts 0
  // to 7; each later repeat byte leads the block of contacts it covers.
  static constexpr Block kBlocks[] = {{2, 0, 8}, {19, 8, 8}, {36, 16, 16}, {69, 32, 16}};
  if (offset == 0) return value == kLedMessageStart ? "start of message" : "start of message, expected 0x40";
  if (offset == 1) return BounceText(value);
  if (offset == 18) return RepeatText(0, messageLength <= 19 ? 4 : 8, value);
  if (offset == 35) return RepeatText(8, 8, value);
  if (offset == 68) return RepeatText(16, 8, value);
  for (const Block& block : kBlocks) {
    const int relative = offset - block.firstOffset;
    if (relative >= 0 && relative < 2 * block.entries) {
      return EntryText(block.firstEntry + relative / 2, relative % 2 == 1, value);
    }
  }
  return "beyond the longest message";
}

std::string FormatRunSummary(const SimulatedDeviceSet& devices, const SimulatedHostState& host, const KeyConfig* given,
                             const std::vector<std::string>* ledNotes) {
  std::set<int> written;
  for (const EepromAccess& access : devices.accesses) {
    const bool known = access.device >= 0 && static_cast<size_t>(access.device) < devices.devices.size();
    if (access.value != -1 && known) written.insert(access.device);
  }
  std::string text;
  for (const int index : written) AppendDevice(text, devices, index, given);
  if (host.sendInputCalls > 0) AppendLedSignal(text, host, given, ledNotes);
  if (text.empty()) text = "Nothing reached a device: no configuration write and no indicator signal.\n";
  return text;
}

std::string FormatShowSummary(const std::vector<std::string>& toolArguments, const SimulatedDeviceSet& devices,
                              const SimulatedHostState& host, const KeyboardLayout& layout) {
  // The configuration as given, for the notes on what does not arrive; the
  // tool has already said what it makes of the arguments.
  const std::vector<std::string> pairs = PairArguments(toolArguments);
  KeyConfig given;
  CommandLineReading reading;
  CapturingConsole quiet;
  const bool parsed = ReadLoneCommand(toolArguments).option == LoneOption::kNone && !pairs.empty() &&
                      ParseCommandLine(pairs, given, quiet, &reading);
  if (!parsed) return FormatRunSummary(devices, host);
  // Whole, as it always was off a terminal; only ever printable.
  std::vector<std::string> ledNotes = LedDifferences(pairs, reading, given, kEchoWhole);
  AppendLayoutNotes(given, layout, ledNotes);
  return FormatRunSummary(devices, host, &given, &ledNotes);
}

}  // namespace morvane
