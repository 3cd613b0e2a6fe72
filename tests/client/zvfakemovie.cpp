// A scripted Flash movie for the client tests, loaded as the Flash control
// from libFlash.so in a scratch program folder. It records every call it
// gets, answers a call into the movie from its script (by function name),
// and sends the requests a test hands it, as a movie's FlashCall.
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstring>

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
    void setFlashVars(QString vars) { m_records << "setFlashVars:" + vars; }
    void setallowfullscreen(bool on) { m_records << QString("setallowfullscreen:%1").arg(on); }
    void setallowscriptaccess(QString access) { m_records << "setallowscriptaccess:" + access; }
    void setEmbedMovie(bool on) { m_records << QString("setEmbedMovie:%1").arg(on); }
    void LoadMovie(int layer, QString url) { m_records << QString("LoadMovie:%1:%2").arg(layer).arg(url); }
    QVariant CallFunction(QString invoke)
    {
        m_records << invoke;
        const QRegularExpressionMatch name = QRegularExpression("^<invoke name=\"([^\"]*)\"").match(invoke);
        return m_script.value(name.captured(1));
    }

private:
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
