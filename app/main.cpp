// The entry point: the Qt application, the window and the application object over this
// machine (the real Windows, or elsewhere the emulated Windows in its default folder).
#include <langinfo.h>
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>

#include "app/qt_window.h"
#include "app/trovane.h"
#include "platform/system.h"

namespace {

// Archive member names are read as multibyte text: the character type must be UTF-8. Qt sets
// the locale from the environment, so this comes after it.
void use_utf8_characters() {
#ifndef _WIN32
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && std::string_view(codeset) == "UTF-8") return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
#endif
}

// Ends the process at once, without waiting for a worker or running destructors that a
// worker may still be using.
[[noreturn]] void end_now() {
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    QApplication qt(argc, argv);
    use_utf8_characters();
    auto machine = platform::open_native_machine();
    QtWindow window;
    Trovane app(window, machine->system());
    QObject::connect(&window, &QtWindow::closed, &qt, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    qt.exec();
    // Closed while busy: the worker is left where it is.
    if (app.is_processing) end_now();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "trovane: " << e.what() << '\n';
    return 1;
  }
}
