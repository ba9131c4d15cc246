/*
 * Opens and drives the receiver's line. SerialLink wraps a QSerialPort set to 8 data bits, no
 * parity, one stop bit and no flow control, and leaves the speed to setBaudRate, which fails until
 * the port is open. PortLink builds a TcpLink or a SerialLink from the port text at each open and
 * forwards every call to it, so the fault of the last open, or of a lost connection, is read from
 * that inner line.
 */
#include "Link.h"

#include "TcpLink.h"

#include <QSerialPort>

namespace rvf {

SerialLink::SerialLink() = default;
SerialLink::~SerialLink() { close(); }

LinkFactory SerialLink::factory()
{
    return [] { return std::make_unique<SerialLink>(); };
}

PortOpenResult SerialLink::open(const QString &port)
{
    // Reopening drops any earlier port first; fail(Opened) then clears the fault left by an
    // earlier attempt.
    close();
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(port);
    fail(PortOpenResult::Opened);
    if (!port_->open(QIODevice::ReadWrite)) {
        // The error and its text are taken before the port object is destroyed, since they live in
        // it.
        const QSerialPort::SerialPortError error = port_->error();
        const QString detail = port_->errorString();
        port_.reset();
        switch (error) {
        case QSerialPort::PermissionError: return fail(PortOpenResult::PermissionDenied, detail);
        case QSerialPort::DeviceNotFoundError: return fail(PortOpenResult::NotFound, detail);
        default: return fail(PortOpenResult::Failed, detail);
        }
    }
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    return PortOpenResult::Opened;
}

void SerialLink::close()
{
    if (port_) {
        port_->close();
        port_.reset();
    }
}

bool SerialLink::isOpen() const { return port_ && port_->isOpen(); }

bool SerialLink::setBaudRate(int rate)
{
    if (!isOpen() || !port_->setBaudRate(rate))
        return false;
    baudRate_ = rate;
    return true;
}

bool SerialLink::write(const char *data, int length)
{
    if (!isOpen())
        return false;
    qint64 done = 0;
    // QSerialPort::write may take fewer bytes than offered, so it is called until all are taken; a
    // negative count ends the write.
    while (done < length) {
        const qint64 n = port_->write(data + done, length - done);
        if (n < 0)
            return false;
        done += n;
    }
    // Hand everything to the driver now; the line itself is the port's business.
    while (port_->bytesToWrite() > 0)
        if (!port_->waitForBytesWritten(1000))
            return false;
    return true;
}

int SerialLink::read(char *buffer, int max, int timeoutMs)
{
    if (!isOpen())
        return -1;
    // Bytes already buffered are returned without waiting. A time-out, or a wait that ended with
    // no error, is cleared so that the port stays usable and reads as 0; any other error is -1.
    if (port_->bytesAvailable() == 0 && !port_->waitForReadyRead(timeoutMs)) {
        if (port_->error() == QSerialPort::TimeoutError || port_->error() == QSerialPort::NoError) {
            port_->clearError();
            return 0;
        }
        return -1;
    }
    const qint64 n = port_->read(buffer, max);
    return n < 0 ? -1 : static_cast<int>(n);
}

void SerialLink::discardInput()
{
    if (isOpen()) {
        // clear drops the pending input; readAll then empties what the port object still holds.
        port_->clear(QSerialPort::Input);
        port_->readAll();
    }
}

bool isNetworkPort(const QString &port) { return port.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive); }

PortLink::PortLink() = default;
PortLink::~PortLink() = default;

LinkFactory PortLink::factory()
{
    return [] { return std::make_unique<PortLink>(); };
}

PortOpenResult PortLink::open(const QString &port)
{
    close();
    if (isNetworkPort(port))
        line_ = std::make_unique<TcpLink>();
    else
        line_ = std::make_unique<SerialLink>();
    // The new line starts without a rate, so baudRate() reads 0 until setBaudRate succeeds on it.
    baudRate_ = 0;
    return line_->open(port);
}

void PortLink::close()
{
    if (line_)
        line_->close();
}

bool PortLink::isOpen() const { return line_ && line_->isOpen(); }

bool PortLink::setBaudRate(int rate)
{
    if (!line_ || !line_->setBaudRate(rate))
        return false;
    // Takes the rate the inner line recorded rather than the argument.
    baudRate_ = line_->baudRate();
    return true;
}

bool PortLink::write(const char *data, int length) { return line_ && line_->write(data, length); }

int PortLink::read(char *buffer, int max, int timeoutMs) { return line_ ? line_->read(buffer, max, timeoutMs) : -1; }

void PortLink::discardInput()
{
    if (line_)
        line_->discardInput();
}

// Before the first open this is true, and lastFault reports Opened.
bool PortLink::setsLineRate() const { return !line_ || line_->setsLineRate(); }

PortOpenResult PortLink::lastFault() const { return line_ ? line_->lastFault() : PortOpenResult::Opened; }

QString PortLink::faultDetail() const { return line_ ? line_->faultDetail() : QString(); }

} // namespace rvf
