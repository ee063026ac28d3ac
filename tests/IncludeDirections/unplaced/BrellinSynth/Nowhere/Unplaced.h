#pragma once
// A folder with no row in the include-direction table: the check must refuse it.
#include "Platform/Precondition.h"
