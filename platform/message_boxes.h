#pragma once

#include <QList>
#include <QString>

namespace platform {

enum class MessageKind { Message, Error, Information, Confirmation };

// How boxes reach a person. Interactive: modal boxes that wait for an answer.
// Unattended: each message is written to standard error and answered at once (OK, or No for a
// question), so a run started by a scheduler never hangs on a box nobody can see.
enum class MessageMode { Interactive, Unattended };

struct ShownMessage {
    MessageKind kind;
    QString text;
};

// The buttons of a question, in the order the box shows them.
enum class ConfirmButtons { NoOk, YesNo };

// The one way the program shows a message box, and the record of the boxes one run showed
// (an unattended run that showed any ends with its own exit code). The program's start-up
// makes one for its run and hands it to everything that shows boxes. Every box is captioned
// with the caption given here; all but the questions have a single OK button.
class MessageBoxes {
public:
    MessageBoxes(MessageMode mode, QString caption);
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    MessageMode Mode() const { return mode_; }
    QString Caption() const { return caption_; }

    // A plain message with an OK button.
    void ShowMessage(const QString& text);
    // The box for an error that ended an operation: its text, with a closing full stop.
    void ShowError(const QString& text);
    // A notice with the information sign and an OK button.
    void ShowInformation(const QString& text);
    // A question with the question sign; true only when the affirmative button (OK or Yes) is
    // chosen. Closing the box, or Escape, answers No.
    bool Confirm(const QString& text, ConfirmButtons buttons = ConfirmButtons::NoOk);

    // Every box shown so far through this object, in order.
    const QList<ShownMessage>& Shown() const { return shown_; }

private:
    // Writes the box down; true when a person is there to answer it.
    bool record(MessageKind kind, const QString& text);
    void show(MessageKind kind, const QString& text);

    MessageMode mode_;
    QString caption_;
    QList<ShownMessage> shown_;
};

// The error box's punctuation rule: a full stop is added when the last character's code is
// above that of "." (so a text ending in a letter, a digit or "/" gets one; one ending in
// ".", "!", ")" or a blank does not).
QString WithClosingFullStop(const QString& text);

} // namespace platform
