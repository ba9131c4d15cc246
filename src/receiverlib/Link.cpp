#include "Link.h"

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
    close();
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(port);
    if (!port_->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port_->error();
        port_.reset();
        switch (error) {
        case QSerialPort::PermissionError: return PortOpenResult::PermissionDenied;
        case QSerialPort::DeviceNotFoundError: return PortOpenResult::NotFound;
        default: return PortOpenResult::Failed;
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
        port_->clear(QSerialPort::Input);
        port_->readAll();
    }
}

} // namespace rvf
