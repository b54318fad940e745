// The program's start: the main window, opened on the file named by the
// program's argument when it has one (as the desktop opens a container
// with "quarneldemo FILE").
#pragma once

#include <QStringList>
#include <memory>

#include "demo/main.h"

// `arguments` as QApplication::arguments gives them, the program's name
// first. The window is shown.
std::unique_ptr<TfrmMain> CreateMainWindow(const QStringList& arguments, TfrmMainServices services = {});
