// A scripted Flash movie for the client tests, loaded as the Flash control
// from libFlash.so in a scratch program folder. It records every call it
// gets (also appended to flashmovie.log beside the library, one Base64 line
// each, for tests of a running JQ), answers a call into the movie from its
// script (by function name), and sends the requests a test hands it, as a
// movie's FlashCall; a movie whose FlashVars hold "send=A|B" sends A and B
// once it is loaded.
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <QUrlQuery>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstring>
#include <dlfcn.h>

extern "C" Q_DECL_EXPORT QObject *DllGetClassObject(const char *classId);

class ZvFakeMovie : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QStringList records() const { return m_records; }
    Q_INVOKABLE void clearRecords() { m_records.clear(); }
    Q_INVOKABLE void script(const QString &function, const QString &answer) { m_script[function] = answer; }
    Q_INVOKABLE void send(const QString &request) { emit FlashCall(request); }

signals:
    void FlashCall(QString request);

public slots:
    void setFlashVars(QString vars)
    {
        record("setFlashVars:" + vars);
        m_send = QUrlQuery(vars).queryItemValue("send", QUrl::FullyDecoded).split('|', Qt::SkipEmptyParts);
    }
    void setallowfullscreen(bool on) { record(QString("setallowfullscreen:%1").arg(on)); }
    void setallowscriptaccess(QString access) { record("setallowscriptaccess:" + access); }
    void setEmbedMovie(bool on) { record(QString("setEmbedMovie:%1").arg(on)); }
    void LoadMovie(int layer, QString url)
    {
        record(QString("LoadMovie:%1:%2").arg(layer).arg(url));
        QTimer::singleShot(0, this, [this] {
            for (const QString &request : m_send)
                emit FlashCall(request);
        });
    }
    QVariant CallFunction(QString invoke)
    {
        record(invoke);
        const QRegularExpressionMatch name = QRegularExpression("^<invoke name=\"([^\"]*)\"").match(invoke);
        return m_script.value(name.captured(1));
    }

private:
    void record(const QString &text)
    {
        m_records << text;
        Dl_info info;
        if (!dladdr(reinterpret_cast<void *>(&DllGetClassObject), &info) || !info.dli_fname)
            return;
        QFile log(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + "/flashmovie.log");
        if (log.open(QIODevice::Append))
            log.write(text.toUtf8().toBase64() + '\n');
    }

    QStringList m_send;
    QStringList m_records;
    QVariantMap m_script;
};

extern "C" Q_DECL_EXPORT QObject *DllGetClassObject(const char *classId)
{
    if (classId && std::strcmp(classId, "{d27cdb6e-ae6d-11cf-96b8-444553540000}") == 0)
        return new ZvFakeMovie;
    return nullptr;
}

#include "zvfakemovie.moc"
