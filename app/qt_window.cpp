#include "app/qt_window.h"
