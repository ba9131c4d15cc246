#include "TcpLink.h"

#include <QTcpSocket>

#include <algorithm>

namespace rvf {

std::optional<NetworkAddress> networkAddressOf(const QString &port)
{
    if (!isNetworkPort(port))
        return std::nullopt;
    const QString rest = port.mid(6);
    QString host, number;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":"))
            return std::nullopt;
        // A bracketed host: "[::1]:4001" gives host "::1" and port text "4001"; the colon must
        // follow the bracket at once.
        host = rest.mid(1, close - 1);
        number = rest.mid(close + 2);
    } else {
        // Otherwise the last colon splits: "adapter:4001" gives "adapter" and "4001".
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::nullopt;
        host = rest.left(colon);
        number = rest.mid(colon + 1);
        // An IPv6 address has colons of its own: it must come in brackets.
        if (host.contains(QLatin1Char(':')))
            return std::nullopt;
    }
    bool ok = false;
    const uint value = number.toUInt(&ok, 10);
    // Only the digits 0 to 9 pass, so a sign or a space is refused whatever toUInt makes of it.
    const bool digitsOnly = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || !digitsOnly || !ok || value == 0 || value > 65535)
        return std::nullopt;
    return NetworkAddress{host, static_cast<std::uint16_t>(value)};
}

TcpLink::TcpLink() = default;
TcpLink::~TcpLink() { close(); }

PortOpenResult TcpLink::open(const QString &port)
{
    close();
    fail(PortOpenResult::Opened);
    const auto address = networkAddressOf(port);
    if (!address)
        return fail(PortOpenResult::BadAddress);
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(address->host, address->port);
    if (!socket_->waitForConnected(kConnectTimeoutMs)) {
        // The error is taken before the socket is destroyed.
        const QAbstractSocket::SocketError error = socket_->error();
        const QString detail = socket_->errorString();
        socket_.reset();
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError: return fail(PortOpenResult::ConnectionRefused, detail);
        case QAbstractSocket::HostNotFoundError: return fail(PortOpenResult::HostNotFound, detail);
        case QAbstractSocket::SocketTimeoutError: return fail(PortOpenResult::TimedOut, detail);
        default: return fail(PortOpenResult::Failed, detail);
        }
    }
    // Every exchange is a short sentence and its answer: nothing may hold a
    // sentence back to gather more.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return PortOpenResult::Opened;
}

void TcpLink::close()
{
    if (socket_) {
        // abort closes at once and drops unsent bytes.
        socket_->abort();
        socket_.reset();
    }
}

// A connection the other end closed no longer counts as open.
bool TcpLink::isOpen() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

bool TcpLink::setBaudRate(int rate)
{
    if (!isOpen())
        return false;
    // Any rate is accepted once connected; it only paces the waits.
    baudRate_ = rate;
    return true;
}

void TcpLink::lost()
{
    if (fault_ == PortOpenResult::Opened)
        fail(PortOpenResult::ConnectionLost, socket_ ? socket_->errorString() : QString());
}

bool TcpLink::write(const char *data, int length)
{
    if (!isOpen()) {
        lost();
        return false;
    }
    // A short write counts as a lost connection too.
    if (socket_->write(data, length) != length) {
        lost();
        return false;
    }
    // Handed to the system, as a serial write hands its bytes to the driver.
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(kConnectTimeoutMs)) {
            lost();
            return false;
        }
    }
    return true;
}

int TcpLink::read(char *buffer, int max, int timeoutMs)
{
    if (!socket_)
        return -1;
    // What came before the other end went is still read first.
    if (socket_->bytesAvailable() == 0) {
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            lost();
            return -1;
        }
        if (!socket_->waitForReadyRead(timeoutMs)) {
            // Still connected after the wait means a time-out, so 0; disconnected but with bytes
            // that arrived meanwhile, those bytes are still read.
            if (socket_->state() == QAbstractSocket::ConnectedState)
                return 0;
            if (socket_->bytesAvailable() == 0) {
                lost();
                return -1;
            }
        }
    }
    const qint64 n = socket_->read(buffer, max);
    if (n < 0) {
        lost();
        return -1;
    }
    return static_cast<int>(n);
}

void TcpLink::discardInput()
{
    if (!isOpen())
        return;
    // What the system holds already comes into the socket's buffer first.
    socket_->waitForReadyRead(0);
    socket_->readAll();
}

} // namespace rvf
