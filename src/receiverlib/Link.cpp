#include "Link.h"

#include <QSerialPort>

namespace rvf {

CLink::CLink() = default;
CLink::~CLink() { Close(); }

bool CLink::Connect(int, bool) { return true; }

bool CLink::Open(const QString &port)
{
    Close();
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(port);
    if (!port_->open(QIODevice::ReadWrite)) {
        port_.reset();
        return false;
    }
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

void CLink::Close()
{
    if (port_) {
        port_->close();
        port_.reset();
    }
}

bool CLink::IsOpen() const { return port_ && port_->isOpen(); }

bool CLink::SetBaudRate(int rate)
{
    if (!IsOpen() || !port_->setBaudRate(rate))
        return false;
    currentBaudRate = rate;
    return true;
}

bool CLink::Write(const char *data, int length)
{
    if (!IsOpen())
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

int CLink::Read(char *buffer, int max, int timeoutMs)
{
    if (!IsOpen())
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

void CLink::DiscardInput()
{
    if (IsOpen()) {
        port_->clear(QSerialPort::Input);
        port_->readAll();
    }
}

void CLink::Drain()
{
    if (IsOpen())
        port_->flush();
}

} // namespace rvf
