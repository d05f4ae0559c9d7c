#pragma once

#include "load/run_view.h"
#include "platform/event_entry.h"

#include <QWidget>
#include <optional>

class LoadSteps;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
namespace platform {
class AutoSizeLabel;
class MessageBoxes;
} // namespace platform
namespace HotKey {
class TNavHotKey;
}

// The load window. Building it lays out its controls; FormCreate then runs the whole load
// before the window is first shown, and the window closes itself 20 seconds later. Its
// messages and errors are shown through the run's boxes.
class TfrmAutoload : public QWidget, private load::RunView {
    Q_OBJECT
public:
    TfrmAutoload(LoadSteps& steps, platform::MessageBoxes& boxes, QWidget* parent = nullptr);

    // Runs the window's creation steps in their fixed order. An error that leaves a step is
    // shown in the error box and skips the remaining steps; the window then stays open
    // until its Close button is clicked.
    void FormCreate();

    // True once every creation step has run.
    bool CreationCompleted() const { return creationCompleted_; }
    // True when a stop ended the creation steps, and its message was reported.
    bool StopReported() const { return stopReported_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What the download shows, on this window.
    void SetStatusText(const QString& text) override;
    void SetBusyCursor(bool busy) override;
    void ShowMessage(const QString& text) override;

    void showPendingStatus();
    void FormShow();
    void FormClose();
    void Timer1Timer();
    void btnCloseClick();
    void btnStartClick();

    LoadSteps& steps_;
    platform::MessageBoxes& boxes_;
    QPlainTextEdit* Memo1;
    QLabel* lblAXIPAddr;
    QLineEdit* edtAXIPAddr;
    platform::AutoSizeLabel* lblTchID;
    QWidget* CZKEM1;
    QPushButton* btnStart;
    QPushButton* btnClose;
    HotKey::TNavHotKey* NavHotKey;
    QTimer* Timer1;
    bool creationCompleted_ = false;
    bool stopReported_ = false;
    bool busyCursor_ = false;
    std::optional<QString> pendingStatus_;
    // An error of the download, carried from the Start button's click back to creation.
    platform::CarriedError startError_;
};
