// A stand-in for the keyboards of a Linux machine under one temporary
// directory, as sysfs and /dev/input show them: class/input/inputN (name,
// capabilities/led, an eventM entry), class/leds/inputN::capslock and the
// others (brightness, trigger), dev/eventM and the stable links
// dev/by-id/NAME and dev/by-path/NAME -> ../eventM.
#ifndef MORVANE_TESTING_INPUT_TREE_H_
#define MORVANE_TESTING_INPUT_TREE_H_

#include <string>
#include <vector>

namespace morvane {

// What the kernel lists in a lock light's trigger file ("capslock"), with
// the console's trigger for that lock attached.
std::string ConsoleTriggers(const std::string& light);

struct StandInKeyboard {
  int input = 0;
  std::string name;
  std::string ledCapabilities = "7";  // LED bitmap: Num, Caps and Scroll Lock
  bool lights = true;                 // the three LED class lights, off and following the console
  int event = -1;                     // eventM; below 0: none
  std::vector<std::string> byId;      // link names under dev/by-id
  std::vector<std::string> byPath;    // link names under dev/by-path
};

class InputTree {
 public:
  InputTree();
  ~InputTree();
  InputTree(const InputTree&) = delete;
  InputTree& operator=(const InputTree&) = delete;

  std::string Inputs() const { return root_ + "/class/input"; }
  std::string Leds() const { return root_ + "/class/leds"; }
  std::string Devices() const { return root_ + "/dev"; }
  // A brightness file's first character: "0" or "1".
  std::string Level(int input, const char* light) const;
  // The three lights' levels of a keyboard, "CNS" as digits.
  std::string Levels(int input) const;
  // The three lights' trigger files of a keyboard, one after the other.
  std::string Triggers(int input) const;

  // Changes the tree on disk, which is what this object stands for.
  void Add(const StandInKeyboard& keyboard);

 private:
  std::string root_;
};

}  // namespace morvane

#endif  // MORVANE_TESTING_INPUT_TREE_H_
