#include "BrellinUI/UiPlaceholder.h"
