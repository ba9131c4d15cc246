#pragma once
// Where the header texts the user has used are remembered between runs: the
// user's settings, section "Message Headers", one value per entry under the
// keys "0.", "1.", ... The editor reads them once after it is created and
// writes them back when it goes away.

#include <QStringList>

class QSettings;

namespace rvf {

class HeaderStore {
public:
    virtual ~HeaderStore() = default;
    virtual QStringList load() = 0;
    virtual void save(const QStringList &headers) = 0;
};

// The user's settings store: the one given (the window's, written to disk
// once with everything else it holds), or one of its own for each call.
class SettingsHeaderStore : public HeaderStore {
public:
    explicit SettingsHeaderStore(QSettings *settings = nullptr) : settings_(settings) {}
    QStringList load() override;
    void save(const QStringList &headers) override;

private:
    QSettings *settings_;
};

// Nothing read, nothing kept beyond this object: rvfutil and the tests.
class MemoryHeaderStore : public HeaderStore {
public:
    QStringList load() override { return values; }
    void save(const QStringList &headers) override { values = headers; }
    QStringList values;
};

} // namespace rvf
