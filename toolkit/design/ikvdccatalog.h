#pragma once

// The catalog seam lives with the window framework; this name stays for the design layer.
#include "toolkit/windows/ikvdccatalog.h"
