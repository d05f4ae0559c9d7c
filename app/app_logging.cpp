/*
 * Defines the program's log category and sets its standard-error line pattern.
 */
#include "app_logging.h"

Q_LOGGING_CATEGORY(lcApp, "loader.app", QtInfoMsg)

void UseProgramMessagePattern(const QString& title) {
    qSetMessagePattern(title + QStringLiteral(": %{if-debug}%{category}: %{endif}%{message}"));
}
