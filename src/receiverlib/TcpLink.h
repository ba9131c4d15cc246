#pragma once
// The line to a receiver behind a serial-to-network adapter: a TCP
// connection to tcp://HOST:PORT. The adapter carries the bytes to the
// receiver's serial port at the speed it is set to, so the rate here is only
// recorded (the waits count the line time at it); see setsLineRate().

#include "Link.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QTcpSocket;

namespace rvf {

struct NetworkAddress {
    QString host; // a name, an IPv4 address or an IPv6 address (without brackets)
    std::uint16_t port = 0;
};

// tcp://HOST:PORT (an IPv6 address in brackets, tcp://[::1]:4001), the port
// 1 to 65535; nullopt for anything else.
std::optional<NetworkAddress> networkAddressOf(const QString &port);

// A QTcpSocket used blockingly on the thread that opens it.
class TcpLink : public ByteLink {
public:
    TcpLink();
    ~TcpLink() override;
    PortOpenResult open(const QString &port) override;
    void close() override;
    bool isOpen() const override;
    bool setBaudRate(int rate) override;
    bool write(const char *data, int length) override;
    int read(char *buffer, int max, int timeoutMs) override;
    void discardInput() override;
    bool setsLineRate() const override { return false; }

private:
    // The connection broke off under way: say so once, and stop using it.
    void lost();

    std::unique_ptr<QTcpSocket> socket_;
};

} // namespace rvf
