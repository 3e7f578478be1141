#include "device/direct_configuration.h"
namespace morvane {
int ConfigureDevice(CVarnel&, int, KeyConfig&, Console&) { return 1; }  // TODO
}
