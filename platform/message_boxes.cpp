#include "message_boxes.h"

#include "stop_request.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <iostream>

namespace platform {

namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    case MessageKind::Message:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

MessageBoxes::MessageBoxes(MessageMode mode, QString caption)
    : mode_(mode), caption_(std::move(caption)) {}

bool MessageBoxes::record(MessageKind kind, const QString& text) {
    shown_.append({kind, text});
    // After a stop no box waits for an answer: the program is on its way out.
    if (mode_ == MessageMode::Unattended || StopRequested()) {
        std::cerr << caption_.toStdString() << ": " << text.toStdString() << std::endl;
        return false;
    }
    return true;
}

void MessageBoxes::show(MessageKind kind, const QString& text) {
    if (!record(kind, text)) {
        return;
    }
    QMessageBox box(iconOf(kind), caption_, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void MessageBoxes::ShowMessage(const QString& text) {
    show(MessageKind::Message, text);
}

void MessageBoxes::ShowError(const QString& text) {
    show(MessageKind::Error, WithClosingFullStop(text));
}

void MessageBoxes::ShowInformation(const QString& text) {
    show(MessageKind::Information, text);
}

bool MessageBoxes::Confirm(const QString& text, ConfirmButtons buttons) {
    // Nobody can agree to what the question asks (a deletion, say) in an unattended run, so
    // the question is written down and answered No.
    if (!record(MessageKind::Confirmation, text)) {
        return false;
    }
    QMessageBox box(QMessageBox::Question, caption_, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // Both buttons share one role, so the box keeps them in the order added on every desktop's
    // button layout. No is the default, so a stray Enter never agrees.
    const bool yesNo = buttons == ConfirmButtons::YesNo;
    QPushButton* affirmative = nullptr;
    QPushButton* negative = nullptr;
    if (yesNo) {
        affirmative = box.addButton(QStringLiteral("&Yes"), QMessageBox::ActionRole);
        negative = box.addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
    } else {
        negative = box.addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
        affirmative = box.addButton(QStringLiteral("&OK"), QMessageBox::ActionRole);
    }
    box.setDefaultButton(negative);
    box.setEscapeButton(negative);
    box.exec();
    return box.clickedButton() == affirmative;
}

QString WithClosingFullStop(const QString& text) {
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) {
        return text + QLatin1Char('.');
    }
    return text;
}

} // namespace platform
