#include "testing/input_tree.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "testing/test_support.h"

namespace morvane {
namespace {

constexpr const char* kLights[] = {"capslock", "numlock", "scrolllock"};

}  // namespace

std::string ConsoleTriggers(const std::string& light) {
  std::string text = "none";
  for (const char* name : kLights) {
    const std::string trigger = std::string("kbd-") + name;
    text += " " + (name == light ? "[" + trigger + "]" : trigger);
  }
  return text + " kbd-kanalock\n";
}

InputTree::InputTree() {
  char pattern[] = "/tmp/morvane-inputs-XXXXXX";
  root_ = mkdtemp(pattern);
}

InputTree::~InputTree() { std::filesystem::remove_all(root_); }

std::string InputTree::Level(int input, const char* light) const {
  return FileText(Leds() + "/input" + std::to_string(input) + "::" + light + "/brightness").substr(0, 1);
}

std::string InputTree::Levels(int input) const {
  std::string levels;
  for (const char* light : kLights) levels += Level(input, light);
  return levels;
}

std::string InputTree::Triggers(int input) const {
  std::string triggers;
  for (const char* light : kLights) {
    triggers += FileText(Leds() + "/input" + std::to_string(input) + "::" + light + "/trigger");
  }
  return triggers;
}

// NOLINTNEXTLINE(readability-make-member-function-const): it changes the tree on disk
void InputTree::Add(const StandInKeyboard& keyboard) {
  const std::string input = "input" + std::to_string(keyboard.input);
  const std::string directory = Inputs() + "/" + input;
  PlantFile(directory + "/name", keyboard.name + "\n");
  PlantFile(directory + "/capabilities/led", keyboard.ledCapabilities + "\n");
  if (keyboard.lights) {
    for (const char* light : kLights) {
      const std::string lightDirectory = Leds() + "/" + input + "::" + light;
      PlantFile(lightDirectory + "/brightness", "0\n");
      PlantFile(lightDirectory + "/trigger", ConsoleTriggers(light));
    }
  }
  if (keyboard.event < 0) return;
  const std::string event = "event" + std::to_string(keyboard.event);
  std::filesystem::create_directories(directory + "/" + event);
  PlantFile(Devices() + "/" + event, "");
  for (const auto& [folder, names] : {std::pair{"by-id", &keyboard.byId}, std::pair{"by-path", &keyboard.byPath}}) {
    for (const std::string& name : *names) {
      std::filesystem::create_directories(Devices() + "/" + folder);
      std::filesystem::create_symlink("../" + event, Devices() + "/" + folder + "/" + name);
    }
  }
}

}  // namespace morvane
