#pragma once

#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A FIFO for a test whose code must refuse to read it. Should that code open it anyway and wait
// for a writer, the FIFO is opened for writing and closed again once the patience has run out
// (and again every tenth of a second after that), so the reader meets the end of the stream:
// the test then ends and fails instead of hanging.
class TestFifo {
public:
    explicit TestFifo(QString path, std::chrono::milliseconds patience = std::chrono::seconds(10))
        : path_(std::move(path)), nativePath_(QFile::encodeName(path_)),
          made_(::mkfifo(nativePath_.constData(), 0600) == 0),
          guard_([this, patience] { releaseReaders(patience); }) {}
    TestFifo(const TestFifo&) = delete;
    TestFifo& operator=(const TestFifo&) = delete;
    ~TestFifo() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        guard_.join();
        ::unlink(nativePath_.constData());
    }

    const QString& Path() const { return path_; }
    bool Made() const { return made_; }
    // Whether a reader was found waiting on the FIFO and had to be set free.
    bool ReaderReleased() const {
        const std::lock_guard lock(mutex_);
        return released_;
    }

private:
    void releaseReaders(std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, patience, [this] { return done_; })) {
            return;
        }
        while (!done_) {
            // Without a reader this open fails at once (ENXIO) instead of waiting.
            const int writer = ::open(nativePath_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
                released_ = true;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
        }
    }

    QString path_;
    QByteArray nativePath_;
    bool made_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool released_ = false;
    std::thread guard_;
};
