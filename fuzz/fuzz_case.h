// One run of the tool as the fuzzer feeds it: an argument vector, the
// simulated devices the library reports, the faults they have, and the
// keyboard host's lock states, refused input and what it stages during a
// signal: an interrupt, stray lock changes, batches not applied.
//
// Input format. Every byte is optional: a short input reads as if padded with
// zero bytes up to the argument vector.
//
//   byte 0   bits 0-2  number of simulated devices, 0 to 7
//            bit 3     OpenHalvorn reports byte 1 instead of that number
//            bit 4     every read fails
//            bit 5     every write fails
//            bit 6     the pair "1 t" (the smallest step time, 1 ms) goes
//                      in front of the arguments, when there is at least one
//            bit 7     the platform has no keyboard host to open
//   byte 1   device count that OpenHalvorn reports (signed, -128 to 127)
//   byte 2   lock states before the run: bit 0 Caps, bit 1 Num, bit 2 Scroll
//            bit 3     the host's staging follows the fault lists
//   byte 3-4 the SendInput call (from 1, little endian) from which the host
//            refuses input; 0 never refuses
//   byte 5   bits 0-2  number of failing read addresses R
//            bits 3-5  number of failing write addresses W
//            bits 6-7  number of single failing write attempts A
//   then 4 bytes per device:
//            family    bits 0-1 pick 0x41, 0x42, another family (the byte
//                      shifted right by 2), or a failed query (negative)
//            version   signed, -128 to 127
//            flags     the byte at address 3 (contact flags)
//            fill      every other byte of the memory: address a holds
//                      fill * (a + 1) mod 256
//   then R bytes: addresses whose reads fail
//   then W bytes: addresses whose writes fail
//   then A byte pairs: an address, and in bits 0-1 the attempt (1 to 4,
//            counted over the run) at that address that fails
//   then, with bit 3 of byte 2 only (host calls are GetKeyState, SendInput
//   and Sleep counted together from 1, as the simulated host counts them):
//            2 bytes   the host call (little endian) during which the stop
//                      request is raised; 0 never
//            1 byte    the status it asks for: 130, 143, 129 for the byte
//                      modulo 3 (Ctrl+C, SIGTERM, SIGHUP)
//            2 bytes   the SendInput call (from 1, little endian) from which
//                      batches are accepted but not applied; 0 never
//            1 byte    bits 0-2  number of stray lock changes S
//            S times 3 bytes: the host call (little endian) after which a
//                      lock flips, and the lock: Caps, Num, Scroll for the
//                      byte modulo 3
//   the rest: the argument vector, program name first, arguments separated
//            by a 0x00 byte; nothing at all is an empty vector.
//
// fuzz/make_corpus.sh writes seeds in this format.
#ifndef MORVANE_FUZZ_FUZZ_CASE_H_
#define MORVANE_FUZZ_FUZZ_CASE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulated_host.h"
#include "sim/simulated_varnel.h"

namespace morvane {

struct FuzzCase {
  std::vector<std::string> arguments;  // program name first
  SimulatedDeviceSet devices;
  SimulatedHostState host;
  bool noKeyboardHost = false;
};

FuzzCase DecodeFuzzCase(const uint8_t* data, size_t size);

// One line per fact, for the report of a failing input.
std::string DescribeFuzzCase(const FuzzCase& fuzzCase);

}  // namespace morvane

#endif  // MORVANE_FUZZ_FUZZ_CASE_H_
