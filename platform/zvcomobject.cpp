#include "zvcomobject.h"

#include "zvlibrary.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>

QObject *ZvComObject::CreateComObjectFromDll(const QString &path, const QString &classId)
{
    try {
        auto factory = reinterpret_cast<FactoryFunction>(ZvLibrary::resolve(path, "DllGetClassObject"));
        if (!factory)
            return nullptr;
        return factory(classId.toLatin1().constData());
    } catch (...) {
        // A failing component gives no object.
        return nullptr;
    }
}

ZvAxObject::ZvAxObject(QObject *object, QObject *parent)
    : QObject(parent), m_object(object)
{
}

ZvAxObject::~ZvAxObject()
{
    delete m_object;
}

namespace {

// Type id of a parameter type name; "QString&" gives QString's id.
int parameterTypeId(QByteArray name)
{
    if (name.endsWith('&'))
        name.chop(1);
    return QMetaType::type(name.constData());
}

} // namespace

QVariant ZvAxObject::dynamicCall(const char *signature, const QVariantList &args,
                                 QVariantList *outArgs) const
{
    return ZvComObject::invoke(m_object, signature, args, outArgs);
}

QVariant ZvComObject::invoke(QObject *object, const char *signature, const QVariantList &args,
                             QVariantList *outArgs)
{
    constexpr int MaxArgs = 10; // QMetaMethod::invoke takes at most ten
    if (!object)
        return QVariant();
    const QMetaObject *meta = object->metaObject();
    QByteArray normalized = QMetaObject::normalizedSignature(signature);
    // A signature may end in an empty parameter ("getusercode(QString,QString&,QString,)"):
    // the slot that callers leave empty names no parameter of the method.
    if (normalized.endsWith(",)"))
        normalized.remove(normalized.size() - 2, 1);
    const int index = meta->indexOfMethod(normalized.constData());
    if (index < 0)
        return QVariant();
    const QMetaMethod method = meta->method(index);
    const QList<QByteArray> types = method.parameterTypes();
    if (types.size() != args.size() || args.size() > MaxArgs)
        return QVariant();

    QVariantList values = args;
    QGenericArgument generic[MaxArgs];
    for (int i = 0; i < values.size(); ++i) {
        const int typeId = parameterTypeId(types.at(i));
        if (typeId == QMetaType::UnknownType)
            return QVariant();
        if (typeId != QMetaType::QVariant) {
            if (values[i].userType() != typeId && !values[i].convert(typeId))
                return QVariant();
            generic[i] = QGenericArgument(types.at(i).constData(), values[i].constData());
        } else {
            generic[i] = QGenericArgument(types.at(i).constData(), &values[i]);
        }
    }

    const int returnType = method.returnType();
    QVariant result;
    QGenericReturnArgument genericReturn;
    if (returnType != QMetaType::Void && returnType != QMetaType::UnknownType) {
        result = returnType == QMetaType::QVariant ? QVariant() : QVariant(returnType, nullptr);
        genericReturn = QGenericReturnArgument(method.typeName(), returnType == QMetaType::QVariant
                                                                      ? static_cast<void *>(&result)
                                                                      : result.data());
    }
    const bool ok = method.invoke(object, Qt::DirectConnection, genericReturn, generic[0], generic[1],
                                  generic[2], generic[3], generic[4], generic[5], generic[6], generic[7],
                                  generic[8], generic[9]);
    if (!ok)
        return QVariant();
    if (outArgs)
        *outArgs = values;
    return result;
}
