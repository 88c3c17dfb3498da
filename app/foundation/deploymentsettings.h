#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace vesk {

// Values supplied at packaging time (keys, tables, host lists): read once from
// vesk.conf, whose path $VESK_CONFIG overrides. Never logged.
class DeploymentSettings {
public:
    // The settings of a file; a missing or malformed file gives empty settings and a problem.
    static DeploymentSettings load(const QString &path);
    // $VESK_CONFIG, else <bin>/../etc/vesk.conf when present, else /etc/vesk/vesk.conf.
    static QString defaultPath();

    QString path() const { return m_path; }
    bool loaded() const { return m_loaded; }
    // The error line said about the file (missing, malformed, missing keys); empty when sound.
    QString problem() const { return m_problem; }

    // A key of [deployment]; the fallback when missing.
    QString value(const QString &key, const QString &fallback = {}) const;
    // A "|"-separated list of [deployment], empty entries dropped.
    QStringList list(const QString &key) const;
    // A key of [development]; always empty in a release build.
    QString development(const QString &key) const;

    // The 32-byte application key (the Base64 "app_key").
    QByteArray appKey() const;
    // The signer's eleven replacement characters for "&", "0" ... "9".
    QString signTable() const { return value(QStringLiteral("sign_table")); }

private:
    void read(const QString &path);
    void reportProblem(const QString &line);
    QString m_path;
    QString m_problem;
    bool m_loaded = false;
    QHash<QString, QString> m_deployment;
    QHash<QString, QString> m_development;
};

} // namespace vesk
