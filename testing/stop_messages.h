// The lines morvane prints on standard error when the LED signal had to stop,
// as the tests of every host and of the driver expect them, byte for byte.
#ifndef MORVANE_TESTING_STOP_MESSAGES_H_
#define MORVANE_TESTING_STOP_MESSAGES_H_

namespace morvane {

inline constexpr const char* kInterruptedMessage =
    "interrupted: the keyboard locks are off again; the device did not get the configuration\n";
inline constexpr const char* kDisturbedMessage =
    "keyboard locks changed by someone else during the signal; the device did not get the configuration. Run "
    "morvane again and leave the lock keys alone.\n";
// Where the keyboard host sees the lock key itself (the evdev host).
inline constexpr const char* kLockKeyPressedMessage =
    "a lock key was pressed during the signal; the device did not get the configuration. Run morvane again and "
    "leave the lock keys alone.\n";
inline constexpr const char* kNotAppliedMessage =
    "the keyboard host accepted the lock keys but did not apply them; the device did not get the configuration\n";
inline constexpr const char* kKeyboardGoneMessage =
    "a keyboard went away during the signal; the device did not get the configuration. Run morvane again.\n";

}  // namespace morvane

#endif  // MORVANE_TESTING_STOP_MESSAGES_H_
