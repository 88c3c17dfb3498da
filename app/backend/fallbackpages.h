#pragma once
#include <QString>
#include <QStringList>

namespace vesk {

// An https base URL with a host and nothing after it: the only form a backend
// host from outside (a fallback page, the domain report, "hub_domains") may take.
bool isHttpsHost(const QString &text);

// The markers around an enciphered host list on a fallback page.
QString fallbackPageStartMarker();
QString fallbackPageEndMarker();

// The inner texts of every marked block, left to right, not overlapping.
QStringList extractMarkedBlocks(const QString &page);

// A marked block reduced to the Base64 alphabet: HTML text content, "\uXXXX"
// escapes decoded, every other character dropped.
QString cleanMarkedBlock(const QString &block);

// The hosts of a page, each once, in order of first appearance. Only https
// base URLs are kept: a page is outside input, and a plain-text or odd URL
// must never become a backend host.
// appKey deciphers the blocks.
QStringList fallbackPageHosts(const QString &page, const QByteArray &appKey);

} // namespace vesk
