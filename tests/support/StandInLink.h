#pragma once
// A line that is always open at whatever rate it is set to; tests derive from
// it and script what is written and read.

#include "Link.h"

namespace rvf::test {

class StandInLink : public ByteLink {
public:
    PortOpenResult open(const QString &) override { return PortOpenResult::Opened; }
    void close() override {}
    bool isOpen() const override { return true; }
    bool setBaudRate(int rate) override
    {
        baudRate_ = rate;
        return true;
    }
    void discardInput() override {}
};

} // namespace rvf::test
