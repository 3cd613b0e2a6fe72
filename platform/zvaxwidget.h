// A control container: the widget that hosts a visual component created
// straight from its library file (as ZvAxObject's components are, through
// DllGetClassObject) and calls it late-bound by signature. Signatures may
// use the control's own type names ("string", "BOOL", "long"), which map to
// QString, bool and int. A control that offers the signal FlashCall(QString)
// has it relayed as the container's own. Without a control (no library, no
// such class) the container stays an empty widget and every call answers an
// empty value. GUI thread.
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

class ZvAxWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZvAxWidget(QWidget *parent = nullptr);
    ~ZvAxWidget() override;

    // Creates the control of classId from the library at libraryPath ("X.dll"
    // is libX.so) in place of the one held; false when none was made.
    bool setControl(const QString &classId, const QString &libraryPath);
    bool isNull() const { return m_control.isNull(); }
    QObject *control() const { return m_control; }

    QVariant dynamicCall(const char *signature, const QVariantList &args = {}) const;

    // "f(string,BOOL,long)" -> "f(QString,bool,int)".
    static QByteArray mapSignature(const char *signature);

signals:
    void FlashCall(QString request);

private:
    QPointer<QObject> m_control; // child of the container
};
