#pragma once

#include "app/load_steps.h"
#include "platform/errors.h"
#include "platform/message_boxes.h"
#include "platform/silent_abort.h"

#include <QStringList>

// Load steps that write down the order in which the window runs them, and can fail one of
// them the way a database error would, or cancel it on purpose.
class RecordingSteps : public LoadSteps {
public:
    QStringList calls;
    QString failAt;
    QString failure = QStringLiteral("Dynamic SQL Error");
    // The failing step cancels on purpose (a SilentAbort) instead.
    bool cancel = false;
    QString address = QStringLiteral("192.0.2.15");
    QString connectMessage;

    void CreateComponents(QObject& /*window*/) override {}
    void ConnectDatabase(platform::MessageBoxes& boxes) override {
        step(QStringLiteral("ConnectDatabase"));
        if (!connectMessage.isEmpty()) {
            boxes.ShowMessage(connectMessage);
        }
    }
    void OpenSystemConfig() override { step(QStringLiteral("OpenSystemConfig")); }
    QString TerminalAddress() override {
        step(QStringLiteral("TerminalAddress"));
        return address;
    }
    void PrepareInsertStatement() override { step(QStringLiteral("PrepareInsertStatement")); }
    void OpenTeachers() override { step(QStringLiteral("OpenTeachers")); }
    void OpenSessions() override { step(QStringLiteral("OpenSessions")); }
    void CreateSignSet() override { step(QStringLiteral("CreateSignSet")); }
    void Download(const QString& terminalAddress, load::RunView& /*view*/) override {
        step(QStringLiteral("Download ") + terminalAddress);
    }
    void CloseRunDataSets() override { step(QStringLiteral("CloseRunDataSets")); }

private:
    void step(const QString& name) {
        calls.append(name);
        if (name.startsWith(failAt) && !failAt.isEmpty()) {
            if (cancel) {
                throw platform::SilentAbort();
            }
            throw platform::DatabaseError(failure);
        }
    }
};
