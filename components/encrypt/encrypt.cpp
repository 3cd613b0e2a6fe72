// The encryption library. Results handed out are kept in a handle table
// guarded by one mutex, so any thread may call any export. Folder packing
// goes through zvdirdata, the one writer of packed folder texts.
#include "encrypt.h"

#include "zvcipher.h"
#include "zvdirdata.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::map<int, char *> g_results; // owned; freed by release
int g_lastHandle = 0;

// Copies text into a new result and answers its handle (0 when out of memory).
int keep(const QByteArray &text, char **out)
{
    char *copy = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
    if (!copy)
        return 0;
    std::memcpy(copy, text.constData(), size_t(text.size()));
    copy[text.size()] = '\0';
    std::lock_guard<std::mutex> guard(g_lock);
    do {
        g_lastHandle = g_lastHandle == INT_MAX ? 1 : g_lastHandle + 1;
    } while (g_results.count(g_lastHandle));
    g_results[g_lastHandle] = copy;
    *out = copy;
    return g_lastHandle;
}

template <typename F>
int guarded(F &&body)
{
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

} // namespace

ZV_EXPORT int zvencrypt(const char *key, const char *input, char **out)
{
    return guarded([&] {
        if (!key || !input || !out)
            return 0;
        const QByteArray text = ZvCipher::encrypt(QByteArray(key), QByteArray(input));
        return text.isEmpty() ? 0 : keep(text, out);
    });
}

ZV_EXPORT int zvdecrypt(const char *key, const char *input, char **out)
{
    return guarded([&] {
        QByteArray plain;
        if (!key || !input || !out || !ZvCipher::decrypt(QByteArray(key), QByteArray(input), &plain))
            return 0;
        if (plain.contains('\0'))
            return 0; // not a text
        return keep(plain, out);
    });
}

ZV_EXPORT void release(int handle)
{
    char *text = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const auto it = g_results.find(handle);
        if (it == g_results.end())
            return;
        text = it->second;
        g_results.erase(it);
    }
    std::free(text);
}

ZV_EXPORT int Getip(const char *key, char **out)
{
    Q_UNUSED(key)
    return guarded([&] {
        if (!out)
            return 0;
        const auto interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &iface : interfaces) {
            const auto flags = iface.flags();
            if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
                || (flags & QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
                const QHostAddress ip = entry.ip();
                if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                    return keep(ip.toString().toLatin1(), out);
            }
        }
        return 0;
    });
}

ZV_EXPORT int addapptofirwal(const char *pathB64, const char *nameB64, int port)
{
    // There is no per-program firewall rule to add here.
    return pathB64 && nameB64 && port >= 0 && port <= 65535 ? 1 : 0;
}

ZV_EXPORT int strtodir(const char *text, const char *folder, const char *key)
{
    return guarded([&] {
        if (!text || !folder || !key || !*folder)
            return 0;
        return ZvDirData::unpackFolder(QByteArray(text), QFile::decodeName(folder)) ? 1 : 0;
    });
}

ZV_EXPORT int dirtostr(const char *folder, const char *key, char **out)
{
    return guarded([&] {
        QByteArray text;
        if (!folder || !key || !out || !*folder || !ZvDirData::packFolder(QFile::decodeName(folder), &text))
            return 0;
        return keep(text, out);
    });
}
