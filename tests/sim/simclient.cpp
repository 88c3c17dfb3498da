/*
 * Runs single HTTP exchanges to their end and hands the tests plain values. exchange() does the
 * network work, fetch() blocks on it through runTask, and the SimClient methods build the address
 * and body and pass them to fetch(). The signed calls take the current time at each call, so a
 * request is signed just before it is sent.
 */
#include "simclient.h"

#include "app/backend/signrequest.h"
#include "sim/backend/simbackend.h"
#include "support/asynctest.h"

#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace vesk::test {

namespace {

// The arguments are taken by value so that the suspended coroutine keeps its own copies.
QCoro::Task<SimReply> exchange(QString url, QByteArray method, QByteArray body) {
    QNetworkAccessManager nam;
    // The address is parsed as already encoded, so the percent signs that were signed are not
    // encoded again.
    QNetworkRequest request(QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    QNetworkReply *reply = method == "POST" ? nam.post(request, body) : nam.get(request);
    co_await reply;
    // Without an HTTP answer the attribute is an invalid QVariant and toInt() gives 0.
    SimReply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Content-Type"), reply->readAll()};
    reply->deleteLater();
    co_return r;
}

} // namespace

QJsonObject SimReply::json() const { return QJsonDocument::fromJson(body).object(); }

QString SimReply::errorMessage() const {
    return json().value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

SimReply fetch(const QString &url, const QByteArray &method, const QByteArray &body) { return runTask(exchange(url, method, body)); }

QString SimClient::base() const { return m_backend.baseUrl(); }

SimReply SimClient::get(const QString &target) const {
    return fetch(base() + signRequest(target, QDateTime::currentMSecsSinceEpoch(), kSimSignTable));
}

SimReply SimClient::getUnsigned(const QString &target) const { return fetch(base() + target); }

SimReply SimClient::post(const QString &path, OrderedMap fields, int version) const {
    // Signed before "sign" is added, so the signature does not cover itself.
    fields.insert(QStringLiteral("sign"), signRequest(fields, version, QDateTime::currentMSecsSinceEpoch(), kSimSignTable));
    return fetch(base() + path, "POST", toCompactJson(QVariant::fromValue(fields)).toUtf8());
}

SimReply SimClient::postUnsigned(const QString &path, const QByteArray &body) const { return fetch(base() + path, "POST", body); }

SimReply SimClient::control(const QString &what, const QJsonObject &body) const {
    return fetch(base() + QStringLiteral("/__sim/") + what, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace vesk::test
