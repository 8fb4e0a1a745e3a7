// placeholder, filled in by the area's owner
#pragma once

#include "win_types.h"
