#pragma once
#include <QByteArray>
#include <QStringList>

namespace vesk::test {

// Files laid into the application's resources for as long as the object
// lives, so that a check for an asset ("assets/images/flag/jp.png") finds
// them. The files are empty; only their presence counts.
class TestAssets {
public:
    explicit TestAssets(const QStringList &paths);
    ~TestAssets();
    TestAssets(const TestAssets &) = delete;
    TestAssets &operator=(const TestAssets &) = delete;

    bool registered() const { return m_registered; }

private:
    QByteArray m_data; // the resource data Qt reads in place
    bool m_registered = false;
};

} // namespace vesk::test
