#pragma once

#include "terminal/device_image.h"

#include <QList>
#include <QProcess>
#include <QStringList>

// A terminal-simulator process for a test: started with its arguments on a free port of its
// address (unless --port is among them), ready once it has printed its ready line; stopped by
// SIGTERM, or killed when the object goes while it still runs.
class SimulatorProcess {
public:
    SimulatorProcess() = default;
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;
    ~SimulatorProcess();

    // Starts the program and waits for its ready line; false (with the reason in Error()) when
    // it ends or stays silent instead.
    bool Start(const QString& program, const QStringList& arguments);

    QString Address() const { return address_; }
    quint16 Port() const { return port_; }
    QString Error() const { return error_; }

    // Sends the signal and waits for the end; the exit code, or -1 when it did not end normally.
    int Stop(int signal);
    // Kills the program at once (a terminal that is switched off).
    void Kill();

    // Writes the bytes to its standard input (--events-from-stdin reads records there); false
    // when they could not all be written within a few seconds.
    bool Write(const QByteArray& bytes);
    // Writes the record as its line of a device image, for --events-from-stdin.
    bool WriteRecord(const terminal::DeviceRecord& record);

    // What it wrote to standard output and standard error so far.
    QByteArray Output();
    QByteArray Errors();

private:
    QProcess process_;
    QString address_;
    quint16 port_ = 0;
    QString error_;
    QByteArray output_;
};

// Writes the records as a device image file at path, replacing it, for a simulator's --image;
// gives the path. The test cannot go on without it.
QString WriteDeviceImage(const QString& path, const QList<terminal::DeviceRecord>& records);

// The arguments of a simulator that serves image at address on port 4370, the port the loader
// always dials; further arguments follow them.
QStringList TerminalArguments(const QString& image, const QString& address);
