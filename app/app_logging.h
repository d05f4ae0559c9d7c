#pragma once

#include <QLoggingCategory>
#include <QString>

// The diagnostics of the program's start-up, its window and its load steps.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// Makes every diagnostic line on standard error read as the program's own: "<title>: <text>",
// and a debug line (off unless turned on, e.g. QT_LOGGING_RULES="loader.*.debug=true")
// "<title>: <category>: <text>", so that support can tell the layers' timings apart.
void UseProgramMessagePattern(const QString& title);
