/*
 * Writes "<title>: <text>" lines to standard error, flushing each one; the console view sends its
 * messages there.
 */
#include "console_view.h"

#include "platform/executable.h"

#include <iostream>

void TellOnStandardError(const QString& text) {
    std::cerr << platform::ApplicationTitle().toStdString() << ": " << text.toStdString()
              << std::endl;
}

void ConsoleView::ShowMessage(const QString& text) {
    TellOnStandardError(text);
}
