// A component for the loader tests: one class, methods of several shapes.
#include <QObject>
#include <QString>
#include <QVariant>
#include <cstring>

class TestComponent : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString echo(const QString &text) { return "echo:" + text; }
    Q_INVOKABLE int add(const int &a, int b) { return a + b; }
    Q_INVOKABLE QString join(const QString &a, const QString &b, const QString &c) { return a + "|" + b + "|" + c; }
    Q_INVOKABLE void touch() { ++touched; }
    Q_INVOKABLE int touchCount() const { return touched; }
    Q_INVOKABLE void fill(const QString &in, QString &out) { out = in.toUpper(); }
    Q_INVOKABLE QVariant passVariant(const QVariant &v) { return v; }
    Q_INVOKABLE void request(const QString &text) { emit FlashCall(text); }

signals:
    void FlashCall(QString request);

private:
    int touched = 0;
};

extern "C" Q_DECL_EXPORT QObject *DllGetClassObject(const char *classId)
{
    if (classId && std::strcmp(classId, "{0D2C61F4-3A5B-4C7E-8F90-1A2B3C4D5E6F}") == 0)
        return new TestComponent;
    return nullptr;
}

#include "testcomponent.moc"
