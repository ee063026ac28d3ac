#pragma once
// A model header that reaches for the desktop toolkit: the include check
// must refuse it.
#include <QObject>
