#pragma once
// Where the header texts the user has used are remembered between runs: the
// user's settings, section "Message Headers", one value per entry under the
// keys "0.", "1.", ... The editor reads them once after it is created and
// writes them back when it goes away.

#include <QStringList>

namespace rvf {

class HeaderStore {
public:
    virtual ~HeaderStore() = default;
    virtual QStringList load() = 0;
    virtual void save(const QStringList &headers) = 0;
};

// The user's settings store.
class SettingsHeaderStore : public HeaderStore {
public:
    QStringList load() override;
    void save(const QStringList &headers) override;
};

// Nothing read, nothing kept beyond this object: rvfutil and the tests.
class MemoryHeaderStore : public HeaderStore {
public:
    QStringList load() override { return values; }
    void save(const QStringList &headers) override { values = headers; }
    QStringList values;
};

} // namespace rvf
