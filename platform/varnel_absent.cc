// The maker's access library exists for Windows only and cannot be linked
// into this build. This stand-in finds no device, so every run takes the
// keyboard-LED road, which reaches the device through the keyboard
// indicators instead.
#include <memory>

#include "platform/platform.h"

namespace morvane {
namespace {

class AbsentVarnel : public CVarnel {
 public:
  int OpenHalvorn() override { return 0; }
  int GetUSBType(int /*n*/) override { return -1; }
  int GetVersion(int /*n*/) override { return -1; }
  int ResetDevice(int /*n*/) override { return -1; }
  int SetLED(int /*n*/, LED_IDs /*led*/, int /*value*/) override { return -1; }
  int AccessEEPROM(int /*n*/, int /*address*/, int /*value*/) override { return -1; }
};

}  // namespace

std::unique_ptr<CVarnel> MakePlatformVarnel() { return std::make_unique<AbsentVarnel>(); }

}  // namespace morvane
