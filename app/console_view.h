#pragma once

#include "load/run_view.h"

// Tells the text on standard error, led by the program's title: how the runs without a window
// (a replay, live mode) report.
void TellOnStandardError(const QString& text);

// The view of a run without a window (a replay, live mode): no status line and no cursor; its
// messages go to standard error, led by the program's title.
class ConsoleView : public load::RunView {
public:
    void SetStatusText(const QString& /*text*/) override {}
    void SetBusyCursor(bool /*busy*/) override {}
    void ShowMessage(const QString& text) override;
};
