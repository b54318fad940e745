// The window's own icon: a sheet of paper with a padlock on it, the picture
// of the desktop entry's icon, drawn for the sizes a window system asks for.
#pragma once

#include <QIcon>

namespace demo {

QIcon window_icon();

}  // namespace demo
