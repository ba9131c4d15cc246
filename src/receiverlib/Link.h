#pragma once
// The line under the receiver-link and upload libraries: a serial port, or a
// TCP connection to a serial-to-network adapter in front of the receiver.

#include <QString>
#include <functional>
#include <memory>

class QSerialPort;

namespace rvf {

// Why a port did not open, or (ConnectionLost) why an open line stopped
// working. A missing permission is told apart because its remedy is the
// user's (group membership), not the receiver's; the network's faults because
// each points at another mistake (the address, the adapter, the cable).
enum class PortOpenResult {
    Opened,
    PermissionDenied,
    NotFound,
    Failed,
    BadAddress,        // not tcp://HOST:PORT
    ConnectionRefused, // nothing accepts connections there
    HostNotFound,
    TimedOut,          // no connection within the connect time-out
    ConnectionLost,    // closed or reset by the other end while in use
};

// A byte pipe to the receiver with a settable rate.
class ByteLink {
public:
    virtual ~ByteLink() = default;
    virtual PortOpenResult open(const QString &port) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool setBaudRate(int rate) = 0;
    virtual bool write(const char *data, int length) = 0;
    // Up to `max` bytes, waiting at most `timeoutMs` for the first; 0 on a
    // time-out, -1 when the port failed.
    virtual int read(char *buffer, int max, int timeoutMs) = 0;
    // Drops what has arrived but was not read.
    virtual void discardInput() = 0;
    // Whether setBaudRate sets the speed of the line itself. Behind a
    // network adapter the speed is the adapter's setting: the rate is only
    // recorded, and the receiver must not be switched to another one, which
    // the adapter would not follow.
    virtual bool setsLineRate() const { return true; }

    // The rate last set on the line; 0 before any. Waits count the line time
    // of their bytes at this rate.
    int baudRate() const { return baudRate_; }

    // What went wrong last: the open that failed, or ConnectionLost for a line
    // that failed under way; Opened when nothing did. The detail is the
    // system's own wording, when it has one.
    virtual PortOpenResult lastFault() const { return fault_; }
    virtual QString faultDetail() const { return faultDetail_; }

protected:
    PortOpenResult fail(PortOpenResult fault, const QString &detail = QString())
    {
        fault_ = fault;
        faultDetail_ = detail;
        return fault;
    }

    int baudRate_ = 0;
    PortOpenResult fault_ = PortOpenResult::Opened;
    QString faultDetail_;
};

// Makes the link a transfer uses; tests put a stand-in here.
using LinkFactory = std::function<std::unique_ptr<ByteLink>()>;

// A port text that names a network address: "tcp://" in front, in any case.
bool isNetworkPort(const QString &port);
// How long a connection to a network address may take to come up.
inline constexpr int kConnectTimeoutMs = 5000;

// The link over a serial port (QSerialPort). It lives on the thread that
// uses it.
class SerialLink : public ByteLink {
public:
    SerialLink();
    ~SerialLink() override;
    PortOpenResult open(const QString &port) override;
    void close() override;
    bool isOpen() const override;
    bool setBaudRate(int rate) override;
    bool write(const char *data, int length) override;
    int read(char *buffer, int max, int timeoutMs) override;
    void discardInput() override;

    static LinkFactory factory();

private:
    std::unique_ptr<QSerialPort> port_;
};

// The link of a port text: a serial device, or tcp://HOST:PORT. What it is
// follows from the text given to open(), so that every place that opens a
// port takes either. The link every transfer uses unless a test sets another.
class PortLink : public ByteLink {
public:
    PortLink();
    ~PortLink() override;
    PortOpenResult open(const QString &port) override;
    void close() override;
    bool isOpen() const override;
    bool setBaudRate(int rate) override;
    bool write(const char *data, int length) override;
    int read(char *buffer, int max, int timeoutMs) override;
    void discardInput() override;
    bool setsLineRate() const override;
    PortOpenResult lastFault() const override;
    QString faultDetail() const override;

    static LinkFactory factory();

private:
    std::unique_ptr<ByteLink> line_;
};

} // namespace rvf
