// The tool's view of the device maker's access library.
//
// The maker's library is a Windows shared library with one class, CVarnel.
// The tool holds one such object for a whole run and reaches every device
// through it by the device's zero-based index among those OpenHalvorn found.
// This class is the seam: the platform layer provides the real one (or one
// that finds no device where the maker's library cannot be linked), and the
// simulator provides simulated devices.
#ifndef MORVANE_DEVICE_VARNEL_H_
#define MORVANE_DEVICE_VARNEL_H_

namespace morvane {

// The indicators SetLED can address. The tool only ever uses identifier 3.
enum LED_IDs : int {
  LED_ID_0 = 0,
  LED_ID_1 = 1,
  LED_ID_2 = 2,
  LED_ID_3 = 3,
};

class CVarnel {
 public:
  CVarnel() = default;
  virtual ~CVarnel() = default;
  CVarnel(const CVarnel&) = delete;
  CVarnel& operator=(const CVarnel&) = delete;

  // Number of attached devices; 0 or less means none. Called once per run.
  virtual int OpenHalvorn() = 0;
  // Family code of device n (0x41 and 0x42 are the supported families).
  virtual int GetUSBType(int n) = 0;
  // Firmware version of device n.
  virtual int GetVersion(int n) = 0;
  // The tool ignores the results of these two.
  virtual int ResetDevice(int n) = 0;
  virtual int SetLED(int n, LED_IDs led, int value) = 0;
  // Configuration memory access. value -1 reads: the result is the byte
  // (0 to 255). Any other value is written: a result of 0 or more is success.
  // A negative result is a failure in both cases.
  virtual int AccessEEPROM(int n, int address, int value) = 0;
};

}  // namespace morvane

#endif  // MORVANE_DEVICE_VARNEL_H_
