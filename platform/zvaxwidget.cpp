#include "zvaxwidget.h"

#include "zvcomobject.h"

#include <QHBoxLayout>
#include <QMetaMethod>

ZvAxWidget::ZvAxWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

ZvAxWidget::~ZvAxWidget()
{
    delete m_control.data();
}

bool ZvAxWidget::setControl(const QString &classId, const QString &libraryPath)
{
    delete m_control.data();
    QObject *control = ZvComObject::CreateComObjectFromDll(libraryPath, classId);
    if (!control)
        return false;
    m_control = control;
    if (auto *widget = qobject_cast<QWidget *>(control)) {
        widget->setParent(this);
        layout()->addWidget(widget);
    } else {
        control->setParent(this);
    }
    const QMetaObject *meta = control->metaObject();
    const int signal = meta->indexOfSignal("FlashCall(QString)");
    if (signal >= 0)
        QObject::connect(control, meta->method(signal), this,
                         metaObject()->method(metaObject()->indexOfSignal("FlashCall(QString)")));
    return true;
}

QByteArray ZvAxWidget::mapSignature(const char *signature)
{
    const QByteArray normalized = QMetaObject::normalizedSignature(signature);
    const int open = normalized.indexOf('(');
    if (open < 0 || !normalized.endsWith(')'))
        return normalized;
    QList<QByteArray> types = normalized.mid(open + 1, normalized.size() - open - 2).split(',');
    for (QByteArray &type : types) {
        if (type == "string" || type == "BSTR")
            type = "QString";
        else if (type == "BOOL" || type == "VARIANT_BOOL")
            type = "bool";
        else if (type == "long")
            type = "int";
    }
    if (types.size() == 1 && types.first().isEmpty())
        types.clear();
    return normalized.left(open + 1) + types.join(',') + ')';
}

QVariant ZvAxWidget::dynamicCall(const char *signature, const QVariantList &args) const
{
    return ZvComObject::invoke(m_control, mapSignature(signature).constData(), args);
}
