#pragma once
// The serial line under the receiver-link and upload libraries.

#include <QString>
#include <functional>
#include <memory>

class QSerialPort;

namespace rvf {

// Why a port did not open. A missing permission is told apart because its
// remedy is the user's (group membership), not the receiver's.
enum class PortOpenResult { Opened, PermissionDenied, NotFound, Failed };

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

    // The rate last set on the line; 0 before any.
    int baudRate() const { return baudRate_; }

protected:
    int baudRate_ = 0;
};

// Makes the link a transfer uses; tests put a stand-in here.
using LinkFactory = std::function<std::unique_ptr<ByteLink>()>;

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

} // namespace rvf
