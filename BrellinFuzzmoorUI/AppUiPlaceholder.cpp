#include "BrellinFuzzmoorUI/AppUiPlaceholder.h"
