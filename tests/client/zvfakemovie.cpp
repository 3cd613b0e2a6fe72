// A scripted Flash movie for the client tests, loaded as the Flash control
// from libFlash.so in a scratch program folder. It records every call it
// gets (also appended to flashmovie.log beside the library, one Base64 line
// each, for tests of a running JQ), answers a call into the movie from its
// script (by function name), and sends the requests a test hands it, as a
// movie's FlashCall; a movie whose FlashVars hold "send=A|B" sends A and B
// once it is loaded. A running JQ's movies take their script from
// flashmovie.script beside the library: lines "function<TAB>answer",
// "send<TAB>request" for a request sent once loaded, and
// "window<TAB>slot<TAB>text": once loaded from an address holding text, the
// movie calls the slot of the nearest widget above it that has one (its
// window), as a movie's controls reach the window's slots through its page.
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
    ZvFakeMovie()
    {
        QFile file(besideLibrary("flashmovie.script"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            const QString name = line.section('\t', 0, 0);
            const QString text = line.section('\t', 1);
            if (name == QLatin1String("send"))
                m_loadedSend << text;
            else if (name == QLatin1String("window"))
                m_windowCalls << text.split('\t');
            else
                m_script[name] = text;
        }
        m_send = m_loadedSend;
    }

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
        m_send = QUrlQuery(vars).queryItemValue("send", QUrl::FullyDecoded).split('|', Qt::SkipEmptyParts)
                 + m_loadedSend;
    }
    void setallowfullscreen(bool on) { record(QString("setallowfullscreen:%1").arg(on)); }
    void setallowscriptaccess(QString access) { record("setallowscriptaccess:" + access); }
    void setEmbedMovie(bool on) { record(QString("setEmbedMovie:%1").arg(on)); }
    void LoadMovie(int layer, QString url)
    {
        record(QString("LoadMovie:%1:%2").arg(layer).arg(url));
        QTimer::singleShot(0, this, [this, url] {
            for (const QString &request : m_send)
                emit FlashCall(request);
            for (const QStringList &slot : qAsConst(m_windowCalls)) {
                if (slot.size() != 2 || !url.contains(slot.at(1)))
                    continue;
                const QByteArray signature = slot.at(0).toLatin1() + "()";
                // The nearest holder of the slot above the movie.
                for (QObject *up = parent(); up; up = up->parent()) {
                    if (up->metaObject()->indexOfMethod(signature.constData()) >= 0) {
                        QMetaObject::invokeMethod(up, slot.at(0).toLatin1().constData());
                        break;
                    }
                }
            }
        });
    }
    QVariant CallFunction(QString invoke)
    {
        record(invoke);
        const QRegularExpressionMatch name = QRegularExpression("^<invoke name=\"([^\"]*)\"").match(invoke);
        return m_script.value(name.captured(1));
    }

private:
    // A file's path in the library's folder, or empty.
    static QString besideLibrary(const QString &name)
    {
        Dl_info info;
        if (!dladdr(reinterpret_cast<void *>(&DllGetClassObject), &info) || !info.dli_fname)
            return QString();
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + "/" + name;
    }

    void record(const QString &text)
    {
        m_records << text;
        const QString path = besideLibrary("flashmovie.log");
        if (path.isEmpty())
            return;
        QFile log(path);
        if (log.open(QIODevice::Append))
            log.write(text.toUtf8().toBase64() + '\n');
    }

    QStringList m_send;
    QStringList m_loadedSend; // from the script file
    QList<QStringList> m_windowCalls; // slot, address part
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
