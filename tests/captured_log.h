#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

// What the code under test logs through the program's categories (loader.*) while one of
// these lives; one at a time. In a test, Qt Test's own handler would take those lines into the
// test's output, where the program writes them on standard error. Lines of other categories go
// on to the handler that was there.
class CapturedLog {
public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString text;
    };

    CapturedLog() {
        current() = this;
        previous_ = qInstallMessageHandler(&CapturedLog::record);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    ~CapturedLog() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }

    QList<Entry> Entries() const {
        const QMutexLocker lock(&mutex_);
        return entries_;
    }
    // Every text, each on a line of its own.
    QString Text() const {
        QString text;
        for (const Entry& entry : Entries()) {
            text += entry.text + QLatin1Char('\n');
        }
        return text;
    }
    qsizetype Lines() const { return Entries().size(); }
    // The texts of one category and kind, in order.
    QStringList Of(const QString& category, QtMsgType type) const {
        QStringList texts;
        for (const Entry& entry : Entries()) {
            if (entry.category == category && entry.type == type) {
                texts.append(entry.text);
            }
        }
        return texts;
    }

private:
    static CapturedLog*& current() {
        static CapturedLog* log = nullptr;
        return log;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        CapturedLog* log = current();
        const QString category = QString::fromUtf8(context.category);
        if (log == nullptr || !category.startsWith(QLatin1String("loader."))) {
            if (log != nullptr && log->previous_ != nullptr) {
                log->previous_(type, context, text);
            }
            return;
        }
        const QMutexLocker lock(&log->mutex_);
        log->entries_.append({type, category, text});
    }

    mutable QMutex mutex_;
    QtMessageHandler previous_ = nullptr;
    QList<Entry> entries_;
};
