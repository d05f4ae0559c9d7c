#pragma once

#include "load/run_view.h"

// The view of a run without a window (a replay, live mode): no status line and no cursor; its
// messages go to standard error, led by the program's title.
class ConsoleView : public load::RunView {
public:
    void SetStatusText(const QString& /*text*/) override {}
    void SetBusyCursor(bool /*busy*/) override {}
    void ShowMessage(const QString& text) override;
};
