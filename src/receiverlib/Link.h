#pragma once
// The serial line under the receiver-link library.

#include <QString>
#include <atomic>
#include <memory>

class QSerialPort;

namespace rvf {

// A byte pipe to the receiver with a settable rate.
class ILink {
public:
    virtual ~ILink() = default;
    virtual bool Open(const QString &port) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool SetBaudRate(int rate) = 0;
    virtual bool Write(const char *data, int length) = 0;
    // Up to `max` bytes, waiting at most `timeoutMs` for the first; 0 on a
    // time-out, -1 when the port failed.
    virtual int Read(char *buffer, int max, int timeoutMs) = 0;
    // Drops what has arrived but was not read.
    virtual void DiscardInput() = 0;
    // Returns when everything written has left the port.
    virtual void Drain() = 0;

    int currentBaudRate = 0;
};

// The link over a serial port (QSerialPort). It lives on the thread that
// uses it.
class CLink : public ILink {
public:
    CLink();
    ~CLink() override;
    // Link mode and the second flag are kept for the callers' sake; there is
    // one mode here, a plain serial line.
    bool Connect(int linkMode, bool flag);
    bool Open(const QString &port) override;
    void Close() override;
    bool IsOpen() const override;
    bool SetBaudRate(int rate) override;
    bool Write(const char *data, int length) override;
    int Read(char *buffer, int max, int timeoutMs) override;
    void DiscardInput() override;
    void Drain() override;

private:
    std::unique_ptr<QSerialPort> port_;
};

} // namespace rvf
