#pragma once

#include "platform/errors.h"
#include "platform/message_boxes.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <iostream>
#include <sstream>

// Captures what is written to standard error while it lives.
class CapturedStandardError {
public:
    CapturedStandardError() : saved_(std::cerr.rdbuf(captured_.rdbuf())) {}
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;
    ~CapturedStandardError() { std::cerr.rdbuf(saved_); }
    QString Text() const { return QString::fromStdString(captured_.str()); }

private:
    std::ostringstream captured_;
    std::streambuf* saved_;
};

// Runs a call and gives the text of the DatabaseError it raises, or an empty text.
template <typename Call> QString DatabaseErrorOf(Call call) {
    try {
        call();
    } catch (const platform::DatabaseError& error) {
        return error.text();
    }
    return {};
}

// A settings file that holds a password as the README asks for it: for its owner and group
// only (the loader tells of one that every user may read).
inline void KeepSettingsPrivate(const QString& path) {
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup)) {
        qFatal("cannot set the permissions of %s", qPrintable(path));
    }
}

// Writes a test's input file, replacing it; the test cannot go on without it.
inline QString WriteTestFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// The boxes of one unattended run, as a test makes them for itself: each message is written to
// standard error and answered at once.
inline platform::MessageBoxes UnattendedBoxes() {
    return {platform::MessageMode::Unattended, QStringLiteral("attendance-loader")};
}

// The texts of the boxes shown, in order.
inline QStringList ShownTexts(const platform::MessageBoxes& boxes) {
    QStringList texts;
    for (const platform::ShownMessage& message : boxes.Shown()) {
        texts.append(message.text);
    }
    return texts;
}
