#include "device/settings_report.h"
